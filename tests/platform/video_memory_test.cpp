// Video memory: cells, runs, the cursor and change tracking, also with a second writer thread.
#include "platform/video_memory.h"

#include <gtest/gtest.h>

#include <thread>

namespace spt {
namespace {

TEST(VideoMemory, StartsBlankInPlainColours) {
  VideoMemory video;
  EXPECT_EQ(video.at(1, 1), (VideoMemory::Cell{' ', 0x07}));
  EXPECT_EQ(video.at(25, 80), (VideoMemory::Cell{' ', 0x07}));
}

TEST(VideoMemory, RunsWrapToTheNextRowAndDropCellsPastTheEnd) {
  VideoMemory video;
  video.storeRun(VideoMemory::indexOf(1, 79), "abc", 0x1E);
  EXPECT_EQ(video.at(1, 79).character, 'a');
  EXPECT_EQ(video.at(1, 80).character, 'b');
  EXPECT_EQ(video.at(2, 1), (VideoMemory::Cell{'c', 0x1E}));
  const uint64_t before = video.generation();
  video.storeRun(VideoMemory::indexOf(25, 80), "xyz", 0x70);
  EXPECT_EQ(video.at(25, 80), (VideoMemory::Cell{'x', 0x70}));
  EXPECT_GT(video.generation(), before);
  video.store(VideoMemory::kCells, 'q', 0x07);  // dropped, and harmless
  video.store(-1, 'q', 0x07);
  EXPECT_EQ(video.load(VideoMemory::kCells), VideoMemory::Cell{});
}

TEST(VideoMemory, OnlyRealChangesCount) {
  VideoMemory video;
  const uint64_t start = video.generation();
  video.store(0, ' ', 0x07);
  video.setCursor(VideoMemory::Cursor{});
  EXPECT_EQ(video.generation(), start);
  video.store(0, 'A', 0x07);
  video.setCursor({24, 1, false});
  EXPECT_EQ(video.generation(), start + 2);
  EXPECT_EQ(video.cursor(), (VideoMemory::Cursor{24, 1, false}));
}

TEST(VideoMemory, WaitForChangeWakesForAWriteFromAnotherThread) {
  VideoMemory video;
  video.store(0, 'A', 0x07);
  video.waitForChange();  // consumes the pending change at once
  std::thread writer([&] { video.store(1, 'B', 0x07); });
  video.waitForChange();
  writer.join();
  EXPECT_EQ(video.at(1, 2).character, 'B');
}

TEST(VideoMemory, SnapshotNeverShowsHalfARun) {
  VideoMemory video;
  std::atomic<bool> stop{false};
  std::thread clock([&] {
    bool odd = false;
    while (!stop.load()) {
      video.storeRun(VideoMemory::indexOf(3, 42), odd ? "1111111111" : "2222222222", 0x07);
      odd = !odd;
    }
  });
  for (int i = 0; i < 2000; ++i) {
    const auto screen = video.snapshot();
    const uint8_t first = screen[VideoMemory::indexOf(3, 42)].character;
    for (int c = 42; c < 52; ++c)
      ASSERT_EQ(screen[VideoMemory::indexOf(3, c)].character, first);
  }
  stop = true;
  clock.join();
}

}  // namespace
}  // namespace spt
