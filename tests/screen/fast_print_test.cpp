// Direct cell writes: where the characters land, what is dropped, what is left alone; and the
// colour query that prints into cell (1, 1) and puts everything back.
#include "screen/fast_print.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/console_rig.h"
#include "support/doubles/test_doubles.h"
#include "support/screen_text.h"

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

// How the console stands before GETCOLOR: its colours, the cursor, and what cell (1, 1) holds.
struct GetColorCase {
  const char* name;
  bool monochrome;
  int foreground, background;  // as set with SETCOLORS
  int cellCharacter, cellAttribute;
  int row, column;  // the cursor, placed with MOVECURSOR; column 81 leaves pendingWrap there
  bool visible;
  int wantForeground, wantBackground;
};

TEST(GetColor, FindsThePrintingColoursAndPutsEverythingBack) {
  // clang-format off
  const GetColorCase kCases[] = {
      {"plain", false, 7, 0, 'A', 0x4F, 10, 20, true, 7, 0},
      {"blinking on a bright background", false, 31, 9, 'A', 0x4F, 10, 20, true, 31, 1},
      {"cell (1, 1) blinking", false, 14, 1, '\xDB', 0xCE, 1, 1, true, 14, 1},
      {"cursor on (1, 1) hidden", false, 2, 3, ' ', 0x07, 1, 1, false, 2, 3},
      {"cursor on the last row", false, 12, 6, 'z', 0x07, 25, 80, true, 12, 6},
      {"pending wrap on row 3", false, 10, 2, 'A', 0x4F, 3, 81, true, 10, 2},
      {"pending wrap on row 24", false, 10, 2, 'A', 0x4F, 24, 81, true, 10, 2},
      {"pending wrap on row 25", false, 10, 2, 'A', 0x4F, 25, 81, true, 10, 2},
      {"pending wrap on row 1", false, 10, 2, 'A', 0x4F, 1, 81, true, 10, 2},
      {"a code shown as its glyph", false, 7, 0, 0, 0x1E, 5, 5, true, 7, 0},
      {"a code the console acts on", false, 7, 1, 12, 0x1E, 5, 5, true, 7, 1},
      {"a tab at (1, 1) and a wrap pending", false, 7, 1, 9, 0x1E, 5, 81, true, 7, 1},
      {"monochrome reverse video", true, 0, 7, 'A', 0x70, 8, 8, true, 0, 7},
      {"monochrome, a cell it cannot print", true, 15, 0, 'A', 0x17, 8, 8, true, 15, 0},
  };
  // clang-format on
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    test::ConsoleRig rig(c.monochrome);
    VideoMemory& video = rig.video;
    TextConsole& console = rig.console;
    for (int row = 1; row <= VideoMemory::kRows; ++row)
      FASTPRINT(video, std::string(VideoMemory::kColumns, char('a' + row)), row, 1, 0x30 + row);
    video.store(0, uint8_t(c.cellCharacter), uint8_t(c.cellAttribute));
    console.SETCOLORS(c.foreground, c.background);
    if (c.column > VideoMemory::kColumns) {
      // Rewrite the row's last cell as it stands; the cursor then waits in pendingWrap.
      const VideoMemory::Cell last = video.at(c.row, VideoMemory::kColumns);
      const int foreground = console.foreground(), background = console.background();
      int f = 0, b = 0;
      ATTRCOLORS(f, b, last.attribute);
      console.SETCOLORS(f, b);
      console.MOVECURSOR(c.row, VideoMemory::kColumns);
      console.writeText(std::string(1, char(last.character)));
      console.SETCOLORS(foreground, background);
      ASSERT_TRUE(console.pendingWrap());
    } else {
      console.MOVECURSOR(c.row, c.column);
    }
    console.MOVECURSOR(std::nullopt, std::nullopt, c.visible ? 1 : 0);

    const auto screen = test::render(video);
    const auto hardwareCursor = video.cursor();
    const int row = console.CURSORROW(), column = console.CURSORCOLUMN();
    const bool wrap = console.pendingWrap();
    const int attribute = console.attribute();

    int foreground = -1, background = -1;
    GETCOLOR(console, foreground, background);
    EXPECT_EQ(foreground, c.wantForeground);
    EXPECT_EQ(background, c.wantBackground);
    EXPECT_EQ(console.foreground(), c.wantForeground);
    EXPECT_EQ(console.background(), c.wantBackground);
    EXPECT_EQ(console.attribute(), attribute);
    EXPECT_EQ(rig.bell.beeps(), 0);
    EXPECT_TRUE(test::sameScreen(screen, test::render(video)));
    EXPECT_EQ(console.CURSORROW(), row);
    EXPECT_EQ(console.CURSORCOLUMN(), column);
    EXPECT_EQ(console.pendingWrap(), wrap);
    EXPECT_EQ(video.cursor(), hardwareCursor);
  }
}

}  // namespace
}  // namespace spt
