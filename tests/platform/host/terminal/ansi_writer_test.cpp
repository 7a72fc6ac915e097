// The frame diff: what the bytes do to a terminal (through the terminal model) and, where the
// count of bytes is the point, the exact bytes.
#include "platform/host/terminal/ansi_writer.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "support/shows_screen.h"
#include "vt/vt_screen.h"

namespace spt::host {

// Shown in the tests' names and their failures.
void PrintTo(ColourMode mode, std::ostream* os) {
  *os << (mode == ColourMode::kSixteen      ? "Sixteen"
          : mode == ColourMode::kTrueColour ? "TrueColour"
                                            : "None");
}

namespace {

using tools::VtScreen;
using Screen = VideoMemory::Screen;
using Cursor = VideoMemory::Cursor;

constexpr Cursor kHidden{1, 1, false};

// Every code and every attribute, in different pairings.
Screen everyGlyphAndAttribute() {
  Screen screen;
  for (int i = 0; i < VideoMemory::kCells; ++i)
    screen[i] = {uint8_t(i & 0xFF), uint8_t((i * 7 + i / 256) & 0xFF)};
  return screen;
}

Screen uniform(uint8_t attribute, uint8_t character = ' ') {
  Screen screen;
  screen.fill({character, attribute});
  return screen;
}

void put(Screen& screen, int row, int column, std::string_view text, uint8_t attribute) {
  for (char c : text)
    screen[VideoMemory::indexOf(row, column++)] = {uint8_t(c), attribute};
}

// A writer and the terminal model that receives its frames.
struct Terminal {
  explicit Terminal(ColourMode mode, int rows = 25, int columns = 80)
      : writer(mode, rows, columns), vt(rows, columns) {}
  const std::string& frame(const Screen& screen, Cursor cursor = kHidden,
                           uint32_t rows = VideoMemory::kEverything) {
    writer.frame(screen, cursor, out, rows);
    vt.feed(out);
    return out;
  }
  AnsiWriter writer;
  VtScreen vt;
  std::string out;
};

void expectNoFaults(const VtScreen& vt) {
  EXPECT_EQ(vt.controlBytes(), 0);
  EXPECT_EQ(vt.wraps(), 0);
  EXPECT_EQ(vt.scrolls(), 0);
  EXPECT_EQ(vt.unknownSequences(), 0);
}

class AnsiWriterColours : public ::testing::TestWithParam<ColourMode> {};

TEST_P(AnsiWriterColours, FirstFrameShowsEveryGlyphAndAttribute) {
  Terminal t(GetParam());
  const Screen screen = everyGlyphAndAttribute();
  const std::string& out = t.frame(screen);
  EXPECT_TRUE(test::showsScreen(t.vt, screen, GetParam() != ColourMode::kNone, 25, 80));
  expectNoFaults(t.vt);
  EXPECT_TRUE(out.starts_with(kSyncBegin));
  EXPECT_TRUE(out.ends_with(kSyncEnd));
  EXPECT_FALSE(t.vt.synchronized());
  EXPECT_FALSE(t.vt.autowrap()) << "autowrap stays off while the program runs";
}

TEST_P(AnsiWriterColours, RandomEditsKeepTheTerminalInStep) {
  Terminal t(GetParam());
  Screen screen = everyGlyphAndAttribute();
  Cursor cursor{24, 1, true};
  std::mt19937 random(4);
  for (int frame = 0; frame < 300; ++frame) {
    const int edits = int(random() % 40);
    for (int e = 0; e < edits; ++e)
      screen[random() % VideoMemory::kCells] = {uint8_t(random()), uint8_t(random())};
    if (random() % 4 == 0)
      cursor = {int(random() % 25) + 1, int(random() % 80) + 1, random() % 2 == 0};
    t.frame(screen, cursor);
    ASSERT_TRUE(test::showsScreen(t.vt, screen, GetParam() != ColourMode::kNone, 25, 80))
        << "after frame " << frame;
    ASSERT_EQ(t.vt.cursorVisible(), cursor.visible);
    if (cursor.visible) {
      ASSERT_EQ(t.vt.cursorRow(), cursor.row);
      ASSERT_EQ(t.vt.cursorColumn(), cursor.column);
    }
  }
  expectNoFaults(t.vt);
}

INSTANTIATE_TEST_SUITE_P(Modes, AnsiWriterColours,
                         ::testing::Values(ColourMode::kSixteen, ColourMode::kTrueColour,
                                           ColourMode::kNone),
                         [](const auto& info) { return ::testing::PrintToString(info.param); });

TEST(AnsiWriter, UnchangedScreenSendsNothing) {
  Terminal t(ColourMode::kSixteen);
  const Screen screen = everyGlyphAndAttribute();
  t.frame(screen, {24, 1, true});
  EXPECT_EQ(t.frame(screen, {24, 1, true}), "");
  EXPECT_EQ(t.frame(screen, {24, 1, true}), "");
}

TEST(AnsiWriter, OneChangedCellIsOneMoveAndOneGlyph) {
  Terminal t(ColourMode::kSixteen);
  Screen screen = uniform(0x1F);
  t.frame(screen);
  put(screen, 3, 42, "X", 0x1F);
  EXPECT_EQ(t.frame(screen), "\x1b[?2026h\x1b[3;42HX\x1b[?2026l");
  // The next cell needs no move; a visible cursor is put back where it stands, and shown once.
  put(screen, 3, 43, "Y", 0x1F);
  EXPECT_EQ(t.frame(screen, {24, 1, true}), "\x1b[?2026hY\x1b[24H\x1b[?25h\x1b[?2026l");
  put(screen, 3, 44, "Z", 0x1F);
  EXPECT_EQ(t.frame(screen, {24, 1, true}), "\x1b[?2026h\x1b[3;44HZ\x1b[24H\x1b[?2026l");
  EXPECT_EQ(t.frame(screen, {24, 1, false}), "\x1b[?2026h\x1b[?25l\x1b[?2026l");
}

TEST(AnsiWriter, ColoursAreSentOnlyWhenTheyChange) {
  Terminal t(ColourMode::kSixteen);
  Screen screen = uniform(0x07);
  t.frame(screen);
  put(screen, 5, 1, "aa", 0x1F);  // bright white on blue
  put(screen, 5, 3, "b", 0x1E);   // yellow on blue: only the foreground changes
  put(screen, 5, 4, "a", 0x1F);
  put(screen, 5, 5, "c", 0x9F);  // blinking: only blink changes
  EXPECT_EQ(t.frame(screen),
            "\x1b[?2026h\x1b[5H\x1b[97;44maa\x1b[93mb\x1b[97ma\x1b[5mc\x1b[?2026l");
  put(screen, 5, 1, "d", 0x1F);
  EXPECT_EQ(t.frame(screen), "\x1b[?2026h\x1b[G\x1b[25md\x1b[?2026l");
}

TEST(AnsiWriter, CursorMovesOnlyWhenNotAlreadyThereAndByTheShortestWay) {
  Terminal t(ColourMode::kSixteen);
  Screen screen = uniform(0x07);
  t.frame(screen);
  put(screen, 7, 10, "ab", 0x07);
  put(screen, 7, 20, "c", 0x07);  // forward (CUF)
  put(screen, 7, 23, "d", 0x07);  // the two blanks between, sent again, are shorter
  put(screen, 9, 1, "e", 0x07);   // row and column
  put(screen, 9, 80, "f", 0x07);  // the column alone
  put(screen, 10, 1, "g", 0x07);  // after the last column the column is not known: next line
  put(screen, 12, 5, "h", 0x17);
  put(screen, 12, 7, "i", 0x17);  // the blank between shows another background: moved over
  EXPECT_EQ(t.frame(screen),
            "\x1b[?2026h\x1b[7;10Hab\x1b[8Cc  d\x1b[9He\x1b[80Gf\x1b[Eg\x1b[12;5H\x1b[44mh"
            "\x1b[Ci\x1b[?2026l");
  expectNoFaults(t.vt);
  EXPECT_TRUE(test::showsScreen(t.vt, screen, true, 25, 80));
}

TEST(AnsiWriter, RepaintClearsToTheCommonestBackgroundAndSkipsItsBlanks) {
  Terminal t(ColourMode::kSixteen);
  Screen screen = uniform(0x1E);   // blanks on blue
  put(screen, 1, 1, "  x", 0x4F);  // blanks on red before a glyph
  put(screen, 2, 5, "y", 0x1E);
  EXPECT_EQ(t.frame(screen),
            "\x1b[?2026h\x1b[?7l\x1b[H\x1b[0;93;44m\x1b[2J\x1b[41m  \x1b[97mx"
            "\x1b[2;5H\x1b[93;44my\x1b[?25l\x1b[?2026l");
  EXPECT_TRUE(test::showsScreen(t.vt, screen, true, 25, 80));

  // A terminal larger than the screen keeps its own colours outside it.
  Terminal big(ColourMode::kSixteen, 30, 100);
  big.frame(screen);
  EXPECT_TRUE(test::showsScreen(big.vt, screen, true, 25, 80));
  for (const auto& [row, column] : {std::pair{1, 81}, {25, 100}, {26, 1}, {30, 100}})
    EXPECT_EQ(big.vt.at(row, column).background, tools::kDefault) << row << "," << column;
  expectNoFaults(big.vt);

  // A terminal that erases in its own colours gets every cell.
  Terminal plain(ColourMode::kSixteen);
  plain.writer.setColourErase(false);
  const std::string& out = plain.frame(screen);
  EXPECT_NE(out.find("\x1b[H\x1b[0m\x1b[2J"), std::string::npos);
  EXPECT_GT(out.size(), size_t(VideoMemory::kCells));
  EXPECT_TRUE(test::showsScreen(plain.vt, screen, true, 25, 80));
}

TEST(AnsiWriter, ColourCodesOfEachMode) {
  // What a repaint of a screen of 'x' in one attribute sends between the home and the glyphs.
  struct Case {
    uint8_t attribute;
    const char* sixteen;
    const char* trueColour;
    const char* none;
  };
  const Case cases[] = {
      {0x07, "\x1b[0;37;40m\x1b[2J", "\x1b[0;38;2;170;170;170;48;2;0;0;0m\x1b[2J",
       "\x1b[0m\x1b[2J"},
      {0x6E, "\x1b[0;93;43m\x1b[2J", "\x1b[0;38;2;255;255;85;48;2;170;85;0m\x1b[2J",
       "\x1b[0;1m\x1b[2J"},
      {0x9F, "\x1b[0;5;97;44m\x1b[2J", "\x1b[0;5;38;2;255;255;255;48;2;0;0;170m\x1b[2J",
       "\x1b[0;5;1m\x1b[2J"},
      {0x08, "\x1b[0;90;40m\x1b[2J", "\x1b[0;38;2;85;85;85;48;2;0;0;0m\x1b[2J", "\x1b[0;1m\x1b[2J"},
      {0x43, "\x1b[0;36;41m\x1b[2J", "\x1b[0;38;2;0;170;170;48;2;170;0;0m\x1b[2J",
       "\x1b[0m\x1b[2J"},
      // Without colour an erase is only trusted in the terminal's own background.
      {0x70, "\x1b[0;30;47m\x1b[2J", "\x1b[0;38;2;0;0;0;48;2;170;170;170m\x1b[2J",
       "\x1b[0m\x1b[2J\x1b[7m"},
  };
  for (const Case& c : cases) {
    const auto expect = [&](ColourMode mode, const char* sgr) {
      Terminal t(mode);
      const std::string& out = t.frame(uniform(c.attribute, 'x'));
      EXPECT_NE(out.find(std::string("\x1b[H") + sgr + "x"), std::string::npos)
          << "attribute " << int(c.attribute) << " mode " << int(mode);
    };
    expect(ColourMode::kSixteen, c.sixteen);
    expect(ColourMode::kTrueColour, c.trueColour);
    expect(ColourMode::kNone, c.none);
  }
}

TEST(AnsiWriter, WithoutColourAttributesThatLookAlikeCostNoCodes) {
  Terminal t(ColourMode::kNone);
  Screen screen = uniform(0x07);
  t.frame(screen);
  put(screen, 2, 1, "ab", 0x17);  // blue background: black on a monochrome screen
  EXPECT_EQ(t.frame(screen), "\x1b[?2026h\x1b[Eab\x1b[?2026l");
}

struct Size {
  int rows, columns;
};
void PrintTo(const Size& size, std::ostream* os) {
  *os << size.rows << "x" << size.columns;
}
class AnsiWriterSmall : public ::testing::TestWithParam<Size> {};

TEST_P(AnsiWriterSmall, ShowsTheCellsThatFitAndNothingElse) {
  const Size size = GetParam();
  Terminal t(ColourMode::kSixteen, size.rows, size.columns);
  Screen screen = everyGlyphAndAttribute();
  t.frame(screen, {25, 1, true});  // a cursor out of sight is hidden
  EXPECT_TRUE(test::showsScreen(t.vt, screen, true, size.rows, size.columns));
  EXPECT_FALSE(t.vt.cursorVisible());
  expectNoFaults(t.vt);
  // Changes out of sight send nothing.
  put(screen, 25, 1, "banner", 0x4E);
  if (size.columns < 80) put(screen, 1, 80, "x", 0x4E);
  EXPECT_EQ(t.frame(screen, {25, 1, true}), "");
  // The cell in the terminal's last column is written without wrapping.
  put(screen, size.rows, size.columns, "y", 0x4E);
  t.frame(screen, {25, 1, true});
  EXPECT_TRUE(test::showsScreen(t.vt, screen, true, size.rows, size.columns));
  expectNoFaults(t.vt);
}

INSTANTIATE_TEST_SUITE_P(Sizes, AnsiWriterSmall,
                         ::testing::Values(Size{24, 80}, Size{20, 60}, Size{1, 1}),
                         [](const auto& info) {
                           return "Rows" + std::to_string(info.param.rows) + "Columns" +
                                  std::to_string(info.param.columns);
                         });

TEST(AnsiWriter, InvalidateRepaintsWhatTheShellDrewOver) {
  Terminal t(ColourMode::kSixteen);
  const Screen screen = everyGlyphAndAttribute();
  t.frame(screen, {24, 1, true});
  t.vt.feed("\x1b[0m\x1b[10;5Hshell prompt$ \x1b[?25l");
  t.writer.invalidate();
  const std::string& out = t.frame(screen, {24, 1, true});
  EXPECT_NE(out.find("\x1b[2J"), std::string::npos);
  EXPECT_TRUE(test::showsScreen(t.vt, screen, true, 25, 80));
  EXPECT_TRUE(t.vt.cursorVisible());
}

TEST(AnsiWriter, ResizeRepaintsForTheNewSize) {
  Terminal t(ColourMode::kSixteen, 20, 60);
  const Screen screen = everyGlyphAndAttribute();
  t.frame(screen);
  t.writer.resize(25, 80);
  VtScreen bigger(25, 80);
  std::string out;
  t.writer.frame(screen, kHidden, out);
  bigger.feed(out);
  EXPECT_TRUE(test::showsScreen(bigger, screen, true, 25, 80));
  expectNoFaults(bigger);
}

TEST(AnsiWriter, FinishLeavesTheShellALineWithNothingOfTheScreen) {
  struct Case {
    Size size;
    int keptRows;  // the screen rows the terminal keeps above the shell's line
    int scrolls;   // the lines the screen moves up to make room for that line
  };
  // The banner row is erased and takes the prompt; a terminal that shows fewer rows gets a new
  // line below the last, where the screen moves up by one.
  for (const Case c : {Case{{25, 80}, 24, 0}, Case{{30, 90}, 24, 0}, Case{{20, 60}, 20, 1}}) {
    SCOPED_TRACE(::testing::PrintToString(c.size));
    Terminal t(ColourMode::kTrueColour, c.size.rows, c.size.columns);
    const Screen screen = everyGlyphAndAttribute();
    t.frame(screen, {24, 70, true});
    std::string out;
    t.writer.finish(out);
    t.vt.feed(out);
    EXPECT_TRUE(t.vt.autowrap());
    EXPECT_TRUE(t.vt.cursorVisible());
    EXPECT_EQ(t.vt.pen().foreground, tools::kDefault);
    EXPECT_EQ(t.vt.pen().background, tools::kDefault);
    EXPECT_FALSE(t.vt.pen().blink);
    EXPECT_EQ(t.vt.scrolls(), c.scrolls);
    EXPECT_EQ(t.vt.cursorRow(), std::min(c.keptRows + 1, c.size.rows));
    EXPECT_EQ(t.vt.cursorColumn(), 1);
    if (c.scrolls > 0) continue;  // the model counts a scroll but moves no line
    for (int column = 1; column <= c.size.columns; ++column) {
      const tools::VtCell& cell = t.vt.at(c.keptRows + 1, column);
      EXPECT_TRUE(cell.glyph == U' ' && cell.background == tools::kDefault) << "column " << column;
    }
    EXPECT_TRUE(test::showsScreen(t.vt, screen, true, c.keptRows, 80));
  }
}

TEST(AnsiWriter, HandBackUndoesEveryModeAFrameSets) {
  Terminal t(ColourMode::kSixteen);
  t.frame(uniform(0x9F));
  t.vt.feed("\x1b[?2026h");  // as if cut off in the middle of a frame
  t.vt.feed(kHandBack);
  EXPECT_TRUE(t.vt.autowrap());
  EXPECT_TRUE(t.vt.cursorVisible());
  EXPECT_FALSE(t.vt.synchronized());
  EXPECT_EQ(t.vt.pen().background, tools::kDefault);
  EXPECT_FALSE(t.vt.pen().blink);
}

TEST(PlainText, TwentyFiveLinesOfUtf8WithoutTrailingBlanks) {
  Screen screen = uniform(0x1F);
  put(screen, 1, 1, "Hello", 0x1F);
  put(screen, 1, 79, std::string("\x00\xFF", 2), 0x1F);  // codes shown as blanks
  put(screen, 3, 1, "\xC9\xCD\xBB", 0x1F);               // box corners
  put(screen, 4, 2, "\x01\x1B", 0x4E);                   // low codes as their glyphs
  put(screen, 25, 80, "x", 0x07);
  const std::string text = plainText(screen);
  std::string expected =
      "Hello\n\n\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97\n \xE2\x98\xBA\xE2\x86\x90\n";
  for (int row = 5; row <= 24; ++row)
    expected += "\n";
  expected += std::string(79, ' ') + "x\n";
  EXPECT_EQ(text, expected);
  EXPECT_EQ(text.find('\x1b'), std::string::npos);
}

}  // namespace
}  // namespace spt::host

namespace spt::host {
namespace {

// The text of a terminal row, its glyphs as UTF-8 with trailing blanks removed.
std::string vtRow(const tools::VtScreen& vt, int row) {
  std::string text;
  for (int column = 1; column <= vt.columns(); ++column) {
    const char32_t glyph = vt.at(row, column).glyph;
    text += glyph < 0x80 ? char(glyph) : '?';
  }
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

TEST(AnsiWriter, OnTwentyFourRowsTheLastShowsTheBannerOnlyWhileItRuns) {
  Screen screen = uniform(0x07);
  put(screen, 23, 1, "legend", 0x07);
  put(screen, 24, 1, "Undefined Error 11", 0x0C);
  put(screen, 25, 1, "banner step 1", 0x0E);
  Terminal t(ColourMode::kSixteen, 24, 80);
  t.frame(screen);
  EXPECT_EQ(vtRow(t.vt, 24), "Undefined Error 11");
  t.writer.setBannerRunning(true);
  t.frame(screen);
  EXPECT_EQ(vtRow(t.vt, 24), "banner step 1");
  EXPECT_EQ(vtRow(t.vt, 23), "legend");
  // The banner's steps reach the terminal; row 24 changing meanwhile sends nothing.
  put(screen, 25, 1, "banner step 2", 0x0E);
  t.frame(screen, kHidden, VideoMemory::rowBit(25));
  EXPECT_EQ(vtRow(t.vt, 24), "banner step 2");
  put(screen, 24, 1, "Undefined Error 12", 0x0C);
  EXPECT_EQ(t.frame(screen, kHidden, VideoMemory::rowBit(24)), "");
  // Its end brings row 24 back, with what changed in it meanwhile.
  t.writer.setBannerRunning(false);
  t.frame(screen, kHidden, 0);
  EXPECT_EQ(vtRow(t.vt, 24), "Undefined Error 12");
  EXPECT_TRUE(test::showsScreen(t.vt, screen, true, 24, 80));
  // A cursor on the banner's row shows on the last row only while the banner runs.
  t.writer.setBannerRunning(true);
  t.frame(screen, {25, 3, true});
  EXPECT_TRUE(t.vt.cursorVisible());
  EXPECT_EQ(t.vt.cursorRow(), 24);
  t.frame(screen, {24, 3, true});
  EXPECT_FALSE(t.vt.cursorVisible());
  expectNoFaults(t.vt);
}

TEST(AnsiWriter, TheBannerRowStaysWhereItIsOnOtherSizes) {
  for (const Size size : {Size{25, 80}, Size{24, 79}, Size{23, 80}, Size{30, 100}}) {
    SCOPED_TRACE(std::to_string(size.rows) + "x" + std::to_string(size.columns));
    Screen screen = everyGlyphAndAttribute();
    Terminal t(ColourMode::kSixteen, size.rows, size.columns);
    t.writer.setBannerRunning(true);
    t.frame(screen);
    EXPECT_TRUE(
        test::showsScreen(t.vt, screen, true, std::min(size.rows, 25), std::min(size.columns, 80)));
  }
}

// What the frames of a terminal without UTF-8 hold: ASCII bytes only, the line-drawing set
// switched on for the box pieces and shades and off again before the frame ends.
void expectAsciiFrame(const std::string& out) {
  for (const char c : out)
    ASSERT_LT(uint8_t(c), 0x80) << "a byte above 127";
  const size_t on = out.rfind("\x1b(0");
  if (on != std::string::npos) {
    EXPECT_NE(out.find("\x1b(B", on), std::string::npos);
  }
}

class AnsiWriterAscii : public ::testing::TestWithParam<ColourMode> {};

TEST_P(AnsiWriterAscii, SendsOnlyAsciiAndEndsEachFrameInTheTerminalsOwnSet) {
  Terminal t(GetParam());
  t.writer.setAscii(true);
  Screen screen = everyGlyphAndAttribute();
  expectAsciiFrame(t.frame(screen));
  std::mt19937 random(27);
  for (int step = 0; step < 200; ++step) {
    screen[random() % VideoMemory::kCells] = {uint8_t(random()), uint8_t(random())};
    expectAsciiFrame(t.frame(screen));
  }
  std::string out;
  t.writer.finish(out);
  expectAsciiFrame(out);
}

INSTANTIATE_TEST_SUITE_P(Modes, AnsiWriterAscii,
                         ::testing::Values(ColourMode::kNone, ColourMode::kSixteen,
                                           ColourMode::kTrueColour));

TEST(AnsiWriter, WithoutUtf8BoxesAreLineDrawingAndFreeAndUsedCellsDiffer) {
  Screen screen = uniform(0x1F);
  // A double-line corner and edge, two free cells (219) and two used ones (178).
  const uint8_t cells[] = {201, 205, 187, 219, 219, 178, 178, 'x'};
  for (int i = 0; i < 8; ++i)
    screen[VideoMemory::indexOf(1, 1 + i)] = {cells[i], 0x1F};
  AnsiWriter writer(ColourMode::kSixteen);
  writer.setAscii(true);
  std::string out;
  writer.frame(screen, kHidden, out);
  // l q k in the line-drawing set; the free cells reversed blanks; the used ones its
  // checkerboard; then back to ASCII for the x.
  EXPECT_NE(out.find("\x1b(0lqk"), std::string::npos) << out;
  EXPECT_NE(out.find("\x1b[7m\x1b(B  \x1b[27m\x1b(0aa\x1b(Bx"), std::string::npos) << out;
}

TEST(PlainText, WithoutUtf8EachCodeHasItsAsciiForm) {
  Screen screen = uniform(0x07);
  const std::string codes = "\xC9\xCD\xBB\xB3\xBA\xC4\xC5\xDB\xDC\xB2\xB1\xB0\x82\x01 A";
  for (size_t i = 0; i < codes.size(); ++i)
    screen[VideoMemory::indexOf(1, 1 + int(i))] = {uint8_t(codes[i]), 0x07};
  const std::string text = plainText(screen, true);
  EXPECT_EQ(text.substr(0, text.find('\n')), "+=+||-+##%:.?? A");
  for (const char c : plainText(everyGlyphAndAttribute(), true))
    ASSERT_LT(uint8_t(c), 0x80);
}

}  // namespace
}  // namespace spt::host
