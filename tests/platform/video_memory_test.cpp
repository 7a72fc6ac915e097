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

struct CountingWatcher : VideoMemory::Watcher {
  std::atomic<int> told{0};
  void screenChanged() noexcept override { ++told; }
};

TEST(VideoMemory, TellsTheWatcherOncePerBurstAndHandsOverOnlyTheChangedRows) {
  VideoMemory video;
  CountingWatcher watcher;
  video.watch(&watcher);
  VideoMemory::Screen back{};
  video.takeChanges(back, true);  // the display's first frame takes every row

  video.store(VideoMemory::indexOf(3, 1), 'A', 0x07);
  video.storeRun(VideoMemory::indexOf(7, 80), "bc", 0x1E);  // over two rows
  video.setCursor({25, 1, true});
  EXPECT_EQ(watcher.told.load(), 1);
  back[VideoMemory::indexOf(20, 1)] = {'?', 0x07};  // a row not taken keeps what it had
  const uint32_t rows = video.takeChanges(back, false);
  EXPECT_EQ(rows, VideoMemory::rowBit(3) | VideoMemory::rowBit(7) | VideoMemory::rowBit(8) |
                      VideoMemory::kCursorBit);
  EXPECT_EQ(back[VideoMemory::indexOf(3, 1)], (VideoMemory::Cell{'A', 0x07}));
  EXPECT_EQ(back[VideoMemory::indexOf(8, 1)], (VideoMemory::Cell{'c', 0x1E}));
  EXPECT_EQ(back[VideoMemory::indexOf(20, 1)].character, '?');

  // Nothing changed: nobody is told and nothing is handed over.
  video.store(VideoMemory::indexOf(3, 1), 'A', 0x07);
  EXPECT_EQ(video.takeChanges(back, false), 0u);
  EXPECT_EQ(watcher.told.load(), 1);

  // A change from another flow after the take is told again.
  std::thread writer([&] { video.store(VideoMemory::indexOf(25, 2), 'B', 0x07); });
  writer.join();
  EXPECT_EQ(watcher.told.load(), 2);
  EXPECT_EQ(video.takeChanges(back, false), VideoMemory::rowBit(25));
  video.watch(nullptr);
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
