// Framed windows: whole screens of the program's panel window and of every border style, the
// title's fit rule, the emptied title, and the console's cursor and colours left alone.
#include "screen/window.h"

#include <gtest/gtest.h>

#include <string>

#include "screen/attributes.h"
#include "screen/fast_print.h"
#include "support/console_rig.h"
#include "support/doubles/test_doubles.h"
#include "support/screen_text.h"

namespace spt {
namespace {

class WindowTest : public ::testing::Test, protected test::ConsoleRig {
 protected:
  // A screen of dots, so that what a window covers and what it leaves both show.
  void fillDots() {
    for (int row = 1; row <= VideoMemory::kRows; ++row)
      FASTPRINT(video, std::string(VideoMemory::kColumns, '.'), row, 1, 0x07);
  }
};

TEST_F(WindowTest, MiscellaneousPanelInDoubleLines) {
  fillDots();
  WindowSpec spec{7, 54, 12, 79, BorderStyle::kDouble, 15, 1, 14, " Miscellaneous "};
  WINDOW2(console, video, spec);

  EXPECT_TRUE(test::matchesGolden(video, "window_miscellaneous"));
  // The top border as the panel's callers rely on it, column by column.
  EXPECT_EQ(test::textAt(video, 6, 53, 28), "╔[ Miscellaneous ]═════════╗");
  EXPECT_EQ(video.at(6, 54).attribute, MAKEATTR(15, 1)) << "the bracket in the frame colours";
  for (int column = 55; column <= 69; ++column)
    EXPECT_EQ(video.at(6, column).attribute, MAKEATTR(14, 1)) << "title column " << column;
  EXPECT_EQ(video.at(6, 70).attribute, MAKEATTR(15, 1));
  EXPECT_EQ(spec.title, "");
}

TEST_F(WindowTest, EveryBorderStyle) {
  fillDots();
  // Styles 0-5 with a title each, then width 18 with the longest title that fits and one more.
  struct Case {
    int top, left, bottom, right;
    BorderStyle style;
    const char* title;
  };
  const Case kCases[] = {
      {2, 2, 4, 21, BorderStyle::kBlank, "blank"},
      {2, 28, 4, 47, BorderStyle::kSingle, "single"},
      {2, 54, 4, 73, BorderStyle::kDouble, "double"},
      {8, 2, 10, 21, BorderStyle::kDoubleSides, "double sides"},
      {8, 28, 10, 47, BorderStyle::kDoubleEdges, "double edges"},
      {8, 54, 10, 73, BorderStyle::kHalfBlocks, "half blocks"},
      {14, 2, 15, 19, BorderStyle::kSingle, "fifteen letters"},
      {14, 28, 15, 45, BorderStyle::kSingle, "sixteen letters!"},
      {19, 2, 19, 2, BorderStyle::kSingle, ""},  // a one-cell interior
  };
  for (const auto& c : kCases) {
    WindowSpec spec{c.top, c.left, c.bottom, c.right, c.style, 14, 1, 15, c.title};
    WINDOW2(console, video, spec);
  }
  EXPECT_TRUE(test::matchesGolden(video, "window_styles"));
  EXPECT_EQ(test::textAt(video, 13, 1, 20), "┌[fifteen letters]─┐");
  EXPECT_EQ(test::textAt(video, 13, 27, 20), "┌──────────────────┐");
}

TEST_F(WindowTest, TitleIsShownOnlyWhenItFits) {
  struct Case {
    int width;
    std::string title;
    bool shown;
  };
  const Case kCases[] = {
      {18, std::string(15, 't'), true},
      {18, std::string(16, 't'), false},
      {4, "t", true},
      {3, "t", false},
      {1, "t", false},
      {0, "t", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(::testing::Message() << "width " << c.width << ", title of " << c.title.size());
    test::ConsoleRig plain;
    WindowSpec spec{5, 10, 5, 10 + c.width - 1, BorderStyle::kSingle, 7, 0, 15, c.title};
    WINDOW2(plain.console, plain.video, spec);
    const std::string top = test::textAt(plain.video, 4, 9, c.width + 2);
    const std::string shown = "┌[" + c.title + "]";
    EXPECT_EQ(top.rfind(shown, 0) == 0, c.shown) << top;
    EXPECT_EQ(spec.title, "") << "the title is one-shot";
  }
}

TEST_F(WindowTest, LeavesTheConsolesCursorAndColoursButHidesTheCursor) {
  console.SETCOLORS(30, 4);
  console.MOVECURSOR(3, 1);
  console.PRINTITEMS({{std::string(80, 'x'), Separator::kSemicolon}});  // pendingWrap on row 3
  ASSERT_TRUE(console.pendingWrap());
  const int attribute = console.attribute();

  WindowSpec spec{10, 10, 12, 30, BorderStyle::kDouble, 7, 0, 15, "kept apart"};
  WINDOW2(console, video, spec);

  EXPECT_FALSE(console.cursorVisible());
  EXPECT_FALSE(video.cursor().visible);
  EXPECT_TRUE(console.pendingWrap());
  EXPECT_EQ(console.CURSORROW(), 4);
  EXPECT_EQ(console.CURSORCOLUMN(), 1);
  EXPECT_EQ(console.foreground(), 30);
  EXPECT_EQ(console.background(), 4);
  EXPECT_EQ(console.attribute(), attribute);
}

TEST_F(WindowTest, AStyleOutsideTheTableDrawsBlanks) {
  WindowSpec blank{5, 5, 6, 20, BorderStyle::kBlank, 7, 1, 15, ""};
  WINDOW2(console, video, blank);
  const auto expected = test::render(video);
  test::ConsoleRig other;
  WindowSpec odd{5, 5, 6, 20, static_cast<BorderStyle>(9), 7, 1, 15, ""};
  WINDOW2(other.console, other.video, odd);
  EXPECT_TRUE(test::sameScreen(expected, test::render(other.video)));
}

}  // namespace
}  // namespace spt
