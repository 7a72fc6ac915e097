// The text console: where characters land, line ends and scrolling, print zones, control codes,
// colours, refused arguments, the keyboard poll and the prompted line.
#include "console/text_console.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/run_time_error.h"
#include "platform/video_memory.h"
#include "support/console_rig.h"
#include "support/doubles/test_doubles.h"
#include "support/raises.h"

namespace spt {
namespace {

class TextConsoleTest : public ::testing::Test, protected test::ConsoleRig {
 protected:
  // The raw code page 437 bytes of count cells from (row, column).
  std::string cells(int row, int column, int count) const {
    std::string out;
    for (int i = 0; i < count; ++i)
      out += char(video.load(VideoMemory::indexOf(row, column) + i).character);
    return out;
  }
  uint8_t attributeAt(int row, int column) const { return video.at(row, column).attribute; }
  // Every row a different text, so moves and losses show.
  void fillRows() {
    for (int row = 1; row <= 25; ++row) {
      console.MOVECURSOR(row, 1);
      console.writeText("row " + std::to_string(row));
    }
  }
  void expectCursor(int row, int column) const {
    EXPECT_EQ(console.CURSORROW(), row);
    EXPECT_EQ(console.CURSORCOLUMN(), column);
  }
};

TEST_F(TextConsoleTest, EightyCharactersLeavePendingWrapOnTheSameRow) {
  console.MOVECURSOR(3, 1);
  console.PRINTITEMS({{std::string(80, 'x'), Separator::kSemicolon}});
  EXPECT_TRUE(console.pendingWrap());
  EXPECT_EQ(cells(3, 80, 1), "x");
  EXPECT_EQ(cells(4, 1, 1), " ");
  EXPECT_EQ(video.cursor(), (VideoMemory::Cursor{3, 80, true}));  // shown on the last cell
  expectCursor(4, 1);
  console.lineEnd();  // one row down, not two
  EXPECT_FALSE(console.pendingWrap());
  expectCursor(4, 1);
  EXPECT_EQ(video.cursor(), (VideoMemory::Cursor{4, 1, true}));
}

TEST_F(TextConsoleTest, PendingWrapOnTheLastRowsReadsRow24) {
  for (int row : {24, 25}) {
    console.MOVECURSOR(row, 80);
    console.writeText("z");
    EXPECT_TRUE(console.pendingWrap());
    expectCursor(24, 1);
  }
}

TEST_F(TextConsoleTest, Text62OnRow25StaysThereAndNothingScrolls) {
  fillRows();
  console.MOVECURSOR(25, 10);
  const std::string text(62, 'a');
  console.PRINTITEMS({{text, Separator::kSemicolon}});
  EXPECT_EQ(cells(25, 10, 62), text);
  EXPECT_EQ(cells(25, 72, 1), " ");
  expectCursor(25, 72);
  EXPECT_EQ(cells(1, 1, 5), "row 1");
}

TEST_F(TextConsoleTest, LineEndScrollsRows1To24FromRow24And25Only) {
  struct Case {
    int row;
    bool scrolls;
  };
  constexpr Case cases[] = {{1, false}, {23, false}, {24, true}, {25, true}};
  for (const auto& c : cases) {
    console.SETCOLORS(7, 0);
    fillRows();
    console.SETCOLORS(14, 1);
    console.MOVECURSOR(c.row, 30);
    console.lineEnd();
    expectCursor(c.scrolls ? 24 : c.row + 1, 1);
    EXPECT_EQ(cells(1, 1, 6), c.scrolls ? "row 2 " : "row 1 ") << "from row " << c.row;
    EXPECT_EQ(cells(25, 1, 6), "row 25");
    if (c.scrolls) {
      EXPECT_EQ(cells(23, 1, 6), "row 24");
      EXPECT_EQ(cells(24, 1, 80), std::string(80, ' '));
      EXPECT_EQ(attributeAt(24, 1), 0x1E);  // the new row in the current colours
      EXPECT_EQ(attributeAt(23, 1), 0x07);  // moved rows keep theirs
    }
  }
}

TEST_F(TextConsoleTest, CommaGoesToTheNextPrintZone) {
  struct Case {
    int column;  // where the comma is written, 81 for pendingWrap
    int row;     // then
    int then;
  };
  constexpr Case cases[] = {{1, 5, 15},  {14, 5, 15}, {15, 5, 29}, {37, 5, 43}, {43, 5, 57},
                            {56, 5, 57}, {57, 6, 1},  {70, 6, 1},  {81, 6, 1}};
  for (const auto& c : cases) {
    console.CLEARSCREEN();
    console.MOVECURSOR(5, 1);
    console.writeText(std::string(c.column - 1, '.'));
    console.PRINTITEMS({{"", Separator::kComma}});
    expectCursor(c.row, c.then);
    if (c.row == 5) {
      const int blanks = c.then - c.column;
      EXPECT_EQ(cells(5, c.column, blanks), std::string(blanks, ' ')) << "from " << c.column;
    }
  }
}

TEST_F(TextConsoleTest, CommaItemsFillTheZones) {
  console.PRINTITEMS({{"a", Separator::kComma},
                      {"b", Separator::kComma},
                      {"c", Separator::kComma},
                      {"d", Separator::kComma},
                      {"e", Separator::kComma},
                      {"f"}});
  EXPECT_EQ(cells(1, 1, 58), "a             b             c             d             e ");
  EXPECT_EQ(cells(2, 1, 1), "f");
  expectCursor(3, 1);
}

TEST_F(TextConsoleTest, FitTestMovesAnItemThatDoesNotFitOnceBeforeItsFirstCharacter) {
  struct Case {
    int column;
    int length;
    int firstRow;  // where the item's first character lands
    int firstColumn;
    int endRow;  // the cursor after it
    int endColumn;
  };
  constexpr Case cases[] = {
      {75, 10, 3, 1, 3, 11},  // 6 columns left
      {75, 6, 2, 75, 3, 1},   // exactly fits: pendingWrap
      {1, 100, 2, 1, 3, 21},  // at column 1 nothing moves; the text runs on
      {5, 90, 3, 1, 4, 11},   // moved once, then written across rows
      {81, 1, 3, 1, 3, 2},    // pendingWrap: no columns left
  };
  for (const auto& c : cases) {
    console.CLEARSCREEN();
    console.MOVECURSOR(2, 1);
    console.writeText(std::string(c.column - 1, '.'));
    const std::string text(c.length, 'w');
    console.PRINTITEMS({{text, Separator::kSemicolon}});
    EXPECT_EQ(cells(c.firstRow, c.firstColumn, 1), "w") << "from column " << c.column;
    expectCursor(c.endRow, c.endColumn);
  }
}

TEST_F(TextConsoleTest, NumberItemIsItsNumberTextAndABlank) {
  console.MOVECURSOR(2, 78);
  console.PRINTITEMS({{5, Separator::kSemicolon}});
  EXPECT_EQ(cells(2, 78, 3), " 5 ");
  EXPECT_TRUE(console.pendingWrap());

  console.MOVECURSOR(4, 79);
  console.PRINTITEMS({{5, Separator::kSemicolon}});
  EXPECT_EQ(cells(4, 79, 2), "  ");
  EXPECT_EQ(cells(5, 1, 3), " 5 ");

  console.MOVECURSOR(7, 1);
  console.PRINTITEMS({{0, Separator::kSemicolon}, {-12, Separator::kSemicolon}, {"|"}});
  EXPECT_EQ(cells(7, 1, 8), " 0 -12 |");
  expectCursor(8, 1);
}

TEST_F(TextConsoleTest, NoItemsIsALineEnd) {
  console.MOVECURSOR(3, 40);
  console.PRINTITEMS({});
  expectCursor(4, 1);
}

TEST_F(TextConsoleTest, AttributesFollowTheColoursOfEachCharacter) {
  struct Case {
    int foreground;
    int background;
    uint8_t attribute;
  };
  constexpr Case cases[] = {
      {7, 0, 0x07}, {31, 1, 0x9F}, {16, 0, 0x80}, {7, 9, 0x17}, {7, 1, 0x17}, {15, 15, 0x7F},
  };
  for (const auto& c : cases) {
    console.SETCOLORS(c.foreground, c.background);
    EXPECT_EQ(console.attribute(), c.attribute) << c.foreground << "," << c.background;
  }
  console.SETCOLORS(7, 1);
  console.SETCOLORS(31);  // the background stays
  console.MOVECURSOR(1, 1);
  console.PRINTITEMS({{"hi", Separator::kSemicolon}});
  EXPECT_EQ(attributeAt(1, 1), 0x9F);
  console.SETCOLORS(std::nullopt, 4);
  console.PRINTITEMS({{"!", Separator::kSemicolon}});
  EXPECT_EQ(attributeAt(1, 2), 0x9F);
  EXPECT_EQ(attributeAt(1, 3), 0xCF);
}

TEST(TextConsoleMonochrome, BackgroundSurvivesOnlyAsReverseVideo) {
  struct Case {
    int foreground;
    int background;
    uint8_t attribute;
    int keptBackground;
  };
  constexpr Case cases[] = {
      {7, 1, 0x07, 0}, {0, 7, 0x70, 7},  {8, 7, 0x78, 7},  {0, 15, 0x70, 15},
      {1, 7, 0x01, 0}, {16, 7, 0xF0, 7}, {15, 0, 0x0F, 0}, {0, 6, 0x00, 0},
  };
  test::ConsoleRig monochrome(true);
  for (const auto& c : cases) {
    monochrome.console.SETCOLORS(c.foreground, c.background);
    EXPECT_EQ(monochrome.console.attribute(), c.attribute) << c.foreground << "," << c.background;
    EXPECT_EQ(monochrome.console.background(), c.keptBackground);
  }
}

TEST_F(TextConsoleTest, ARefusedArgumentRaises5AndChangesNothing) {
  console.SETCOLORS(14, 1);
  console.MOVECURSOR(5, 80);
  console.writeText("q");  // pendingWrap, to see that it survives
  const auto screen = video.snapshot();
  const auto hardware = video.cursor();
  const std::function<void()> refused[] = {
      [&] { console.MOVECURSOR(26, 1); },
      [&] { console.MOVECURSOR(0, std::nullopt); },
      [&] { console.MOVECURSOR(3, 0); },  // a good row with a bad column moves nothing
      [&] { console.MOVECURSOR(3, 81); },
      [&] { console.MOVECURSOR(3, 3, 2); },
      [&] { console.MOVECURSOR(std::nullopt, std::nullopt, -1); },
      [&] { console.SETCOLORS(32); },
      [&] { console.SETCOLORS(-1); },
      [&] { console.SETCOLORS(2, 16); },  // a good foreground with a bad background
      [&] { console.SETCOLORS(std::nullopt, -1); },
      [&] { (void)console.READCELL(0, 1); },
      [&] { (void)console.READCELL(26, 1); },
      [&] { (void)console.READCELL(1, 81); },
  };
  for (size_t i = 0; i < std::size(refused); ++i) {
    EXPECT_TRUE(test::raises(errc::kInvalidArgument, [&] { refused[i](); })) << "case " << i;
    EXPECT_EQ(video.snapshot(), screen) << "case " << i;
    EXPECT_EQ(video.cursor(), hardware) << "case " << i;
    EXPECT_TRUE(console.pendingWrap()) << "case " << i;
    EXPECT_EQ(console.attribute(), 0x1E) << "case " << i;
    expectCursor(6, 1);
  }
}

TEST_F(TextConsoleTest, MoveCursorKeepsWhatIsLeftOut) {
  console.MOVECURSOR(25, 1);  // row 25 is allowed
  expectCursor(25, 1);
  console.MOVECURSOR(std::nullopt, 40);
  expectCursor(25, 40);
  console.MOVECURSOR(3, std::nullopt, 0);
  expectCursor(3, 40);
  EXPECT_EQ(video.cursor(), (VideoMemory::Cursor{3, 40, false}));
  console.writeText("x");
  EXPECT_FALSE(video.cursor().visible);  // stays hidden while writing
  console.MOVECURSOR(std::nullopt, std::nullopt, 1);
  EXPECT_EQ(video.cursor(), (VideoMemory::Cursor{3, 41, true}));

  console.MOVECURSOR(3, 80);
  console.writeText("x");
  console.MOVECURSOR(7, std::nullopt);  // a row alone keeps pendingWrap
  EXPECT_TRUE(console.pendingWrap());
  expectCursor(8, 1);
  console.MOVECURSOR(std::nullopt, 80);  // a column leaves it
  EXPECT_FALSE(console.pendingWrap());
  expectCursor(7, 80);
}

TEST_F(TextConsoleTest, ClearScreenBlanksAll25RowsInTheCurrentAttribute) {
  fillRows();
  console.SETCOLORS(15, 4);
  console.CLEARSCREEN();
  for (int row = 1; row <= 25; ++row) {
    EXPECT_EQ(cells(row, 1, 80), std::string(80, ' ')) << "row " << row;
    EXPECT_EQ(attributeAt(row, 80), 0x4F) << "row " << row;
  }
  expectCursor(1, 1);
  EXPECT_EQ(video.cursor(), (VideoMemory::Cursor{1, 1, true}));
}

TEST_F(TextConsoleTest, ReadCellGivesCharacterOrAttribute) {
  console.SETCOLORS(12, 2);
  console.MOVECURSOR(25, 80);
  console.writeText("Q");
  EXPECT_EQ(console.READCELL(25, 80), 'Q');
  EXPECT_EQ(console.READCELL(25, 80, 1), 0x2C);
  EXPECT_EQ(console.READCELL(25, 80, -3), 0x2C);
  EXPECT_EQ(console.READCELL(1, 1), ' ');
}

TEST_F(TextConsoleTest, CursorMovingCodesStayInRows1To24) {
  struct Case {
    uint8_t code;
    int row, column;  // from
    int toRow, toColumn;
  };
  constexpr Case cases[] = {
      {28, 5, 10, 5, 11}, {28, 5, 80, 6, 1},  {28, 24, 80, 24, 80}, {28, 25, 5, 25, 6},
      {29, 5, 10, 5, 9},  {29, 5, 1, 4, 80},  {29, 1, 1, 1, 1},     {29, 25, 1, 24, 80},
      {30, 5, 7, 4, 7},   {30, 1, 7, 1, 7},   {30, 25, 7, 24, 7},   {31, 5, 7, 6, 7},
      {31, 24, 7, 24, 7}, {31, 25, 7, 25, 7}, {11, 20, 30, 1, 1},
  };
  for (const auto& c : cases) {
    console.MOVECURSOR(c.row, c.column);
    const auto screen = video.snapshot();
    console.writeText(std::string(1, char(c.code)));
    EXPECT_EQ(console.CURSORROW(), c.toRow) << int(c.code) << " from " << c.row << "," << c.column;
    EXPECT_EQ(console.CURSORCOLUMN(), c.toColumn)
        << int(c.code) << " from " << c.row << "," << c.column;
    EXPECT_EQ(video.snapshot(), screen);
  }
  // In pendingWrap the moves start from column 80.
  console.MOVECURSOR(5, 80);
  console.writeText("x");
  console.writeText("\x1D");
  expectCursor(5, 79);
}

TEST_F(TextConsoleTest, TabWritesBlanksToTheNextTabStop) {
  struct Case {
    int column;
    int then;  // 81: pendingWrap
  };
  constexpr Case cases[] = {{1, 9}, {8, 9}, {9, 17}, {75, 81}, {80, 81}};
  for (const auto& c : cases) {
    console.CLEARSCREEN();
    console.writeText(std::string(c.column - 1, '.'));
    console.writeText("\t");
    EXPECT_EQ(cells(1, c.column, c.then - c.column), std::string(c.then - c.column, ' '));
    if (c.then == 81) {
      EXPECT_TRUE(console.pendingWrap()) << "from " << c.column;
    } else {
      expectCursor(1, c.then);
    }
  }
  console.MOVECURSOR(3, 80);
  console.writeText("x\t|");  // from pendingWrap: a line end, then eight blanks
  EXPECT_EQ(cells(4, 1, 9), "        |");
}

TEST_F(TextConsoleTest, OtherControlCodesActAndTheRestShowTheirGlyph) {
  fillRows();
  console.SETCOLORS(7, 1);
  console.MOVECURSOR(10, 10);
  console.writeText(
      "a\x07"
      "b");
  EXPECT_EQ(bell.beeps(), 1);
  EXPECT_EQ(cells(10, 10, 2), "ab");
  console.writeText("\rc\nd");
  EXPECT_EQ(cells(11, 1, 1), "c");
  EXPECT_EQ(cells(12, 1, 1), "d");
  console.writeText(std::string("\x00\x08\x1B\x7F\x01", 5));
  EXPECT_EQ(cells(12, 2, 5), std::string("\x00\x08\x1B\x7F\x01", 5));
  console.writeText("\x0C");  // rows 1..24 cleared, row 25 kept
  expectCursor(1, 1);
  EXPECT_EQ(cells(1, 1, 80), std::string(80, ' '));
  EXPECT_EQ(attributeAt(24, 80), 0x17);
  EXPECT_EQ(cells(25, 1, 6), "row 25");
}

TEST_F(TextConsoleTest, GlyphItemsShowEveryControlCodeAndNeverAct) {
  // A name from the file system holding every code the character rule acts on.
  fillRows();
  const std::string codes = "\x07\x09\x0A\x0B\x0C\x0D\x1C\x1D\x1E\x1F";
  console.MOVECURSOR(15, 18);
  console.PRINTITEMS({glyphItem("C:\\" + codes, Separator::kSemicolon)});
  EXPECT_EQ(cells(15, 18, 13), "C:\\" + codes);
  expectCursor(15, 31);
  EXPECT_EQ(bell.beeps(), 0);
  EXPECT_EQ(cells(1, 1, 5), "row 1") << "nothing cleared or homed";
  EXPECT_EQ(cells(16, 1, 6), "row 16");
  // Glyphs wrap like any character; the fit test and the line end still apply.
  console.MOVECURSOR(20, 75);
  console.PRINTITEMS({glyphItem(std::string(10, '\x0C'))});
  EXPECT_EQ(cells(21, 1, 10), std::string(10, '\x0C'));
  expectCursor(22, 1);
  EXPECT_EQ(cells(20, 1, 6), "row 20");
}

TEST_F(TextConsoleTest, PollKeyNeverWaits) {
  EXPECT_EQ(console.POLLKEY(), "");
  keyboard.addKey("a");
  keyboard.addKey(std::string("\0;", 2));  // F1: no character, code 0 and the scan code
  EXPECT_EQ(console.POLLKEY(), "a");
  EXPECT_EQ(console.POLLKEY(), std::string("\0;", 2));
  EXPECT_EQ(console.POLLKEY(), "");
  EXPECT_FALSE(console.waitForKey());  // input has ended
}

TEST_F(TextConsoleTest, BeepRingsAndChangesNothing) {
  console.MOVECURSOR(4, 4);
  const auto screen = video.snapshot();
  console.BEEP();
  EXPECT_EQ(bell.beeps(), 1);
  EXPECT_EQ(video.snapshot(), screen);
  expectCursor(4, 4);
}

TEST_F(TextConsoleTest, PromptWithEnterOnlyReturnsTheEmptyText) {
  keyboard.typeLine("");
  EXPECT_EQ(console.PROMPTINPUT("Name"), "");
  EXPECT_EQ(cells(1, 1, 7), "Name?  ");
  expectCursor(2, 1);
}

TEST_F(TextConsoleTest, AnswerWithACommaIsAskedAgainAfterRedoFromStart) {
  keyboard.typeLine("a,b");
  keyboard.typeLine("ok");
  EXPECT_EQ(console.PROMPTINPUT(""), "ok");
  EXPECT_EQ(cells(1, 1, 6), "? a,b ");
  EXPECT_EQ(cells(2, 1, 80), std::string(80, ' '));
  EXPECT_EQ(cells(3, 1, 16), "Redo from start ");
  EXPECT_EQ(cells(4, 1, 5), "? ok ");
  expectCursor(5, 1);
}

TEST_F(TextConsoleTest, AnswerItemRules) {
  struct Case {
    const char* typed;
    const char* item;  // nullptr: asked again
  };
  constexpr Case cases[] = {
      {"  hello world  ", "hello world"},
      {"\"a, b\"", "a, b"},
      {"  \" padded \"  ", " padded "},
      {"\"open, quote", "open, quote"},
      {"\"x\",y", nullptr},
      {"\"x\" y", nullptr},
      {"abc,", nullptr},
      {",", nullptr},
  };
  for (const auto& c : cases) {
    console.CLEARSCREEN();
    keyboard.typeLine(c.typed);
    keyboard.typeLine("again");
    EXPECT_EQ(console.PROMPTINPUT(""), c.item ? c.item : "again") << "typed " << c.typed;
    while (!keyboard.empty())
      (void)keyboard.pollKey();
  }
}

TEST_F(TextConsoleTest, BackspaceTakesBackTheLastCharacterOnScreen) {
  console.MOVECURSOR(2, 1);
  keyboard.addKey("\x08");  // nothing to take back yet: the prompt stays
  for (const char* key : {"a", "b", "x", "\x08", "y", "\x7F", "c"})
    keyboard.addKey(key);
  keyboard.addKey(std::string("\0K", 2));  // an arrow key: ignored
  keyboard.addKey("\x08");
  keyboard.addKey("\x08");
  keyboard.typeLine("z");
  EXPECT_EQ(console.PROMPTINPUT("Q"), "az");
  EXPECT_EQ(cells(2, 1, 6), "Q? az ");
}

TEST_F(TextConsoleTest, BackspaceFollowsTheEchoAcrossWrapAndScroll) {
  console.MOVECURSOR(24, 1);
  // "? " ends in column 79: "a" goes into column 80, "b" wraps and scrolls.
  keyboard.addKey("a");
  keyboard.addKey("b");
  keyboard.addKey("\x08");
  keyboard.addKey("\x08");
  keyboard.typeLine("c");
  EXPECT_EQ(console.PROMPTINPUT(std::string(77, 'p')), "c");
  // "a" was taken back where the scroll had moved it, so "c" took its cell.
  EXPECT_EQ(cells(23, 78, 3), "? c");
  EXPECT_EQ(cells(24, 1, 2), "  ");
  expectCursor(24, 1);
}

TEST_F(TextConsoleTest, EchoIsInTheCurrentColoursAndControlKeysAreIgnored) {
  fillRows();
  console.SETCOLORS(14, 1);
  console.MOVECURSOR(5, 1);
  keyboard.addKey("h");
  keyboard.addKey("\x0C");  // form feed: would clear the screen if echoed
  keyboard.addKey("\t");
  keyboard.addKey("i");
  keyboard.addKey("\n");
  EXPECT_EQ(console.PROMPTINPUT(""), "hi");
  EXPECT_EQ(cells(5, 1, 4), "? hi");
  EXPECT_EQ(attributeAt(5, 3), 0x1E);
  EXPECT_EQ(cells(1, 1, 5), "row 1");
  expectCursor(6, 1);
}

TEST_F(TextConsoleTest, EscapeTakesBackTheWholeLine) {
  for (const char* key : {"a", "b", "c", "\x1B", "d"})
    keyboard.addKey(key);
  keyboard.addKey("\r");
  EXPECT_EQ(console.PROMPTINPUT(""), "d");
  EXPECT_EQ(cells(1, 1, 4), "? d ");
}

TEST_F(TextConsoleTest, EndOfInputEndsTheLineAsEnterWould) {
  keyboard.addKey("y");
  keyboard.addKey("e", 3);  // held back: the console must wait, not spin on polls
  keyboard.addKey("s");
  EXPECT_EQ(console.PROMPTINPUT("Sure"), "yes");
  expectCursor(2, 1);
  EXPECT_EQ(console.PROMPTINPUT("Again"), "");  // nothing more comes: an empty answer
  EXPECT_EQ(cells(2, 1, 8), "Again?  ");
  expectCursor(3, 1);
}

TEST_F(TextConsoleTest, AnswerEndingForGoodAfterACommaStillReturns) {
  keyboard.addKey("a");
  keyboard.addKey(",");
  EXPECT_EQ(console.PROMPTINPUT(""), "");
  EXPECT_EQ(cells(3, 1, 15), "Redo from start");
}

TEST_F(TextConsoleTest, LongAnswersStopAtTheLimitWithTheBell) {
  keyboard.typeLine(std::string(TextConsole::kMaxInputLength + 5, 'k'));
  EXPECT_EQ(console.PROMPTINPUT(""), std::string(TextConsole::kMaxInputLength, 'k'));
  EXPECT_EQ(bell.beeps(), 5);
}

// A keyboard that notes whether the cursor was shown whenever it was asked for a key.
class WatchingKeyboard : public Keyboard {
 public:
  explicit WatchingKeyboard(const VideoMemory& video) : video_(video) {}
  std::string pollKey() override {
    shown.push_back(video_.cursor().visible);
    if (keys.empty()) return "";
    std::string key = keys.front();
    keys.pop_front();
    return key;
  }
  bool waitForKey() override { return !keys.empty(); }
  std::deque<std::string> keys;
  std::vector<bool> shown;

 private:
  const VideoMemory& video_;
};

TEST(TextConsolePrompt, CursorShowsWhileTypingAndIsHiddenAgainAfter) {
  VideoMemory video;
  WatchingKeyboard keyboard(video);
  sim::CountingBell bell;
  TextConsole console(video, keyboard, bell, false);
  console.MOVECURSOR(std::nullopt, std::nullopt, 0);
  keyboard.keys = {"o", "k", "\r"};
  EXPECT_EQ(console.PROMPTINPUT(""), "ok");
  EXPECT_EQ(keyboard.shown, (std::vector<bool>{true, true, true}));
  EXPECT_FALSE(video.cursor().visible);
  EXPECT_FALSE(console.cursorVisible());
}

}  // namespace
}  // namespace spt
