// Direct cell writes: where the characters land, what is dropped, what is left alone.
#include "screen/fast_print.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace spt {
namespace {

struct Landing {
  int row;
  int column;
  char character;
};

struct FastPrintCase {
  const char* name;
  std::string text;
  int row;
  int column;
  std::vector<Landing> cells;  // every cell written; the text's other characters are dropped
};

TEST(FastPrint, WritesConsecutiveCellsInReadingOrder) {
  const FastPrintCase kCases[] = {
      {"within a row", "abc", 5, 10, {{5, 10, 'a'}, {5, 11, 'b'}, {5, 12, 'c'}}},
      {"past column 80 on to the next row",
       "abc",
       1,
       79,
       {{1, 79, 'a'}, {1, 80, 'b'}, {2, 1, 'c'}}},
      {"past the last cell dropped", "wxyz", 25, 79, {{25, 79, 'w'}, {25, 80, 'x'}}},
      {"before the first cell dropped", "abc", 1, -1, {{1, 1, 'c'}}},
      {"wholly off the screen", "abc", 26, 1, {}},
      {"code page bytes as they are",
       std::string("\xC9\xCD\0", 3),
       3,
       1,
       {{3, 1, '\xC9'}, {3, 2, '\xCD'}, {3, 3, '\0'}}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    VideoMemory video;
    video.setCursor({7, 7, true});
    const auto before = video.snapshot();
    FASTPRINT(video, c.text, c.row, c.column, 0x11E);  // only the low byte, 1Eh, counts

    auto expected = before;
    for (const auto& cell : c.cells)
      expected[VideoMemory::indexOf(cell.row, cell.column)] = {uint8_t(cell.character), 0x1E};
    const auto after = video.snapshot();
    for (int i = 0; i < VideoMemory::kCells; ++i) {
      EXPECT_EQ(after[i], expected[i]) << "cell (" << i / 80 + 1 << ", " << i % 80 + 1 << ")";
    }
    EXPECT_EQ(video.cursor(), (VideoMemory::Cursor{7, 7, true}));
  }
}

TEST(FastPrint, EmptyTextChangesNothing) {
  VideoMemory video;
  FASTPRINT(video, "abc", 2, 2, 0x4F);
  const auto before = video.snapshot();
  const auto generation = video.generation();
  FASTPRINT(video, "", 2, 2, 0x70);
  EXPECT_EQ(video.snapshot(), before);
  EXPECT_EQ(video.generation(), generation);
}

TEST(FastPrint, AWholeTextIsOneChangeForTheDisplay) {
  VideoMemory video;
  const auto generation = video.generation();
  FASTPRINT(video, "a text across a row end", 1, 70, 0x1F);
  EXPECT_EQ(video.generation(), generation + 1);
}

}  // namespace
}  // namespace spt
