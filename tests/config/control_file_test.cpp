// The control file reader: how bytes split into items, how items become settings, the drive
// range with its limit and warnings, the start-up screen, and files that are huge or junk.
#include "config/control_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <utility>
#include <vector>

#include "platform/run_time_error.h"
#include "support/console_rig.h"
#include "support/doubles/test_doubles.h"
#include "support/raises.h"
#include "support/screen_text.h"

namespace spt {
namespace {

using namespace std::string_literals;

// Bytes made on demand, counting how many were asked for; can raise at one position.
class CountingSource : public ByteSource {
 public:
  CountingSource(size_t size, std::function<int(size_t)> byteAt, size_t failAt = SIZE_MAX)
      : size_(size), byteAt_(std::move(byteAt)), failAt_(failAt) {}
  int next() override {
    if (read_ == failAt_) throw RunTimeError(errc::kReadError);
    if (read_ >= size_) {
      ++pastEnd_;
      return -1;
    }
    return byteAt_(read_++);
  }
  size_t read() const { return read_; }
  int pastEnd() const { return pastEnd_; }

 private:
  size_t size_;
  std::function<int(size_t)> byteAt_;
  size_t failAt_;
  size_t read_ = 0;
  int pastEnd_ = 0;
};

CountingSource sourceOf(std::string text, size_t failAt = SIZE_MAX) {
  const size_t size = text.size();
  return CountingSource(
      size, [text = std::move(text)](size_t i) { return int(uint8_t(text[i])); }, failAt);
}

// One file system holding one generated file under any name.
class OneFile : public FileSystem {
 public:
  explicit OneFile(std::unique_ptr<CountingSource> source) : source_(std::move(source)) {}
  bool canOpenForReading(std::string_view) override { return source_ != nullptr; }
  std::unique_ptr<ByteSource> openForReading(std::string_view) override {
    return std::move(source_);
  }

 private:
  std::unique_ptr<CountingSource> source_;
};

// An item as the reader keeps it: the key and the last three characters.
using Item = std::pair<std::string, std::string>;

std::vector<Item> itemsOf(const std::string& text) {
  CountingSource source = sourceOf(text);
  ControlItemReader reader(source);
  std::vector<Item> items;
  while (!reader.atEnd()) {
    const ControlItem item = reader.next();
    items.emplace_back(item.key(), item.last(3));
  }
  return items;
}

TEST(ControlItemReader, SplitsBytesIntoItems) {
  struct Case {
    std::string text;
    std::vector<Item> items;
  };
  const Case cases[] = {
      {"", {}},
      {"FI=C\r\nLA=J\r\n", {{"FI", "I=C"}, {"LA", "A=J"}}},
      {"FI=C\nLA=J\n", {{"FI", "I=C"}, {"LA", "A=J"}}},  // line feeds alone end items too
      {"FI=C\rLA=J\r", {{"FI", "I=C"}, {"LA", "A=J"}}},
      {"FI=C\r\nLA=J", {{"FI", "I=C"}, {"LA", "A=J"}}},  // no line end after the last
      {"BA=07, US=14\r\n", {{"BA", "=07"}, {"US", "=14"}}},
      {"a,b,", {{"A", "A"}, {"B", "B"}}},  // nothing after the last comma
      {",\r\n\r\n", {{"", ""}, {"", ""}, {"", ""}}},
      {"\n\r\n", {{"", ""}, {"", ""}}},
      {" \t BA=01   \r\n", {{"BA", "=01"}}},  // leading blanks and tabs, trailing blanks go
      {"B A 1 \r\n", {{"B ", "A 1"}}},        // inner blanks stay
      {"F\0I=\0C\r\n"s, {{"FI", "I=C"}}},     // NUL bytes are dropped
      {"\0\0\r\n"s, {{"", ""}}},
      {"fc=219", {{"FC", "219"}}},
      {"\"BA=07, x  \"  ,US=14", {{"BA", "X  "}, {"US", "=14"}}},  // quoted: comma, blanks kept
      {"\"FC=219\"\r\nWA=12", {{"FC", "219"}, {"WA", "=12"}}},
      {"\"FC\"\nWA", {{"FC", "FC"}, {"WA", "WA"}}},
      {"\"A\"B", {{"A", "A"}, {"B", "B"}}},       // anything else begins the next item
      {"\"open quote\r\nFI=C", {{"OP", "I=C"}}},  // runs to the end of the file
      {"FI=C\x1ALA=J\r\n", {{"FI", "I=C"}}},      // Ctrl-Z ends the file
      {"\x1A", {}},
      {"\xE9\xFF=\x82", {{"\xE9\xFF", "\xFF=\x82"}}},  // only a to z change case
  };
  for (const auto& c : cases) {
    EXPECT_EQ(itemsOf(c.text), c.items) << testing::PrintToString(c.text);
  }
}

TEST(ControlItemReader, ReadsNothingBeyondTheItemItReturns) {
  struct Case {
    std::string text;
    size_t readAfterFirst;  // bytes taken from the source by the first next()
  };
  const Case cases[] = {
      {"EN\r\nFI=C", 3},         // the line feed waits for the next question
      {"EN,FI=C", 3},            //
      {"\"EN\"   \r\nFI=C", 4},  // so do the blanks and the line end after a quote
      {"EN\x1A"
       "FI=C",
       3},  // and Ctrl-Z is the last byte ever taken
  };
  for (const auto& c : cases) {
    CountingSource source = sourceOf(c.text);
    ControlItemReader reader(source);
    EXPECT_EQ(reader.next().key(), "EN");
    EXPECT_EQ(source.read(), c.readAfterFirst) << testing::PrintToString(c.text);
  }
  CountingSource source = sourceOf(
      "EN\x1A"
      "FI=C");
  ControlItemReader reader(source);
  reader.next();
  EXPECT_TRUE(reader.atEnd());
  EXPECT_TRUE(reader.atEnd());
  EXPECT_EQ(source.read(), 3u);
}

class ControlFileTest : public ::testing::Test, protected test::ConsoleRig {
 protected:
  // Reads text as the control file, answering every prompt with Enter.
  void read(const std::string& text) {
    files.add("SPACETAB.CTL", text);
    readControlFile("SPACETAB.CTL", files, file, settings, state, console);
  }
  std::string row(int r) const { return test::rowText(video, r); }

  sim::MemoryFiles files;
  std::unique_ptr<ByteSource> file;
  Settings settings;
  ProgramState state;
};

// Enough items that no warning comes, and a range of two drives.
const std::string kRange = "FI=C\r\nLA=D\r\nEX=@\r\nBO=2\r\n";

TEST_F(ControlFileTest, ItemsGiveTheirValues) {
  struct Case {
    std::string line;
    std::function<void(const Settings&)> check;
  };
  const Case cases[] = {
      {"fc=219", [](const Settings& s) { EXPECT_EQ(s.freeChar, 219); }},
      {"FC=65", [](const Settings& s) { EXPECT_EQ(s.freeChar, 0); }},  // "=65"
      {"BA=7", [](const Settings& s) { EXPECT_EQ(s.backgroundColor, 0); }},
      {"BA 1", [](const Settings& s) { EXPECT_EQ(s.backgroundColor, 1); }},
      {"BA=01     ", [](const Settings& s) { EXPECT_EQ(s.backgroundColor, 1); }},
      {"Background=12", [](const Settings& s) { EXPECT_EQ(s.backgroundColor, 12); }},
      {"DE=1234", [](const Settings& s) { EXPECT_EQ(s.delayTicks, 34); }},
      {"US=14", [](const Settings& s) { EXPECT_EQ(s.textColor, 14); }},
      {"WA=-1", [](const Settings& s) { EXPECT_EQ(s.alertColor, -1); }},
      {"UC=177", [](const Settings& s) { EXPECT_EQ(s.usedChar, 177); }},
      {"SC=3", [](const Settings& s) { EXPECT_EQ(s.exitEffect, 3); }},
      {"CO 9", [](const Settings& s) { EXPECT_EQ(s.windowColor, 9); }},
      {"FR=1.5", [](const Settings& s) { EXPECT_EQ(s.headingColor, 0); }},  // ".5" to even 0
      {"mo=y", [](const Settings& s) { EXPECT_EQ(s.mouseProbe, "Y"); }},
      {"SP=Yes", [](const Settings& s) { EXPECT_EQ(s.speedProbe, "S"); }},  // the last character
      {"EX", [](const Settings& s) { EXPECT_EQ(s.excludedDrive, "X"); }},
      {"FI", [](const Settings& s) { EXPECT_EQ(s.firstDrive, "I"); }},
      {"BA=01\r\nBA=02", [](const Settings& s) { EXPECT_EQ(s.backgroundColor, 2); }},
      {";BA=05\r\n; US=14",
       [](const Settings& s) {
         EXPECT_EQ(s.backgroundColor, 0);
         EXPECT_EQ(s.textColor, 0);
       }},
      {"BA=07, US=14",
       [](const Settings& s) {
         EXPECT_EQ(s.backgroundColor, 7);
         EXPECT_EQ(s.textColor, 14);
       }},
      {"END\r\nBA=05", [](const Settings& s) { EXPECT_EQ(s.backgroundColor, 0); }},
      {"en,US=14", [](const Settings& s) { EXPECT_EQ(s.textColor, 0); }},
      {"XX=12\r\n\r\nB", [](const Settings& s) { EXPECT_EQ(s.backgroundColor, 0); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    Settings before;
    settings = before;
    read(kRange + c.line + "\r\n");
    c.check(settings);
  }
}

// The sample in docs/ must work as it is, with its own line ends and with DOS ones.
TEST_F(ControlFileTest, SampleFileSetsWhatItsCommentsSay) {
  std::ifstream in(std::string(SPT_TEST_DIR) + "/../docs/spacetab.ctl", std::ios::binary);
  ASSERT_TRUE(in);
  std::stringstream contents;
  contents << in.rdbuf();
  std::string dos;
  for (char c : contents.str())
    dos += c == '\n' ? std::string("\r\n") : std::string(1, c);
  for (const std::string& text : {contents.str(), dos}) {
    settings = Settings{};
    state = ProgramState{};
    read(text);
    EXPECT_EQ(bell.beeps(), 0);
    EXPECT_EQ(settings.firstDrive, "C");
    EXPECT_EQ(settings.lastDrive, "D");
    EXPECT_EQ(settings.excludedDrive, "@");
    EXPECT_EQ(state.driveCount, 2);
    EXPECT_TRUE(state.multiDrive);
    EXPECT_EQ(settings.backgroundColor, 1);
    EXPECT_EQ(settings.textColor, 14);
    EXPECT_EQ(settings.headingColor, 15);
    EXPECT_EQ(settings.alertColor, 12);
    EXPECT_EQ(settings.windowColor, 11);
    EXPECT_EQ(settings.borderStyle, 2);
    EXPECT_EQ(settings.freeChar, 219);
    EXPECT_EQ(settings.usedChar, 177);
    EXPECT_EQ(settings.delayTicks, 4);
    EXPECT_EQ(settings.exitEffect, 0);
    EXPECT_EQ(settings.mouseProbe, "N");
    EXPECT_EQ(settings.speedProbe, "N");
  }
}

TEST_F(ControlFileTest, TooFewDigitsReadZeroAndTheDefaultsMendWhatNeedsIt) {
  read(kRange + "BA=7\r\nFC=65\r\n");
  applyDefaults(settings);
  EXPECT_EQ(settings.backgroundColor, 0);
  EXPECT_EQ(settings.freeChar, 219);
}

TEST_F(ControlFileTest, RangeGivesDriveCountAndMultiDrive) {
  struct Case {
    std::string file;
    int16_t driveCount;
    bool multiDrive;
    std::string lastDrive;
  };
  const Case cases[] = {
      {"FI=C\r\nLA=E\r\nEX=D", 2, true, "E"},   {"FI=C\r\nLA=C\r\nEX=@", 1, false, "C"},
      {"FI=C\r\nLA=H\r\nEX=C", 5, true, "H"},    // six drives, no limit needed
      {"FI=C\r\nLA=E\r\nEX=E", 2, true, "E"},    // an end of the range counts as inside
      {"FI=C\r\nLA=E\r\nEX=Z", 3, true, "E"},    // outside the range: no row less
      {"FI=D\r\nLA=E\r\nEX=C", 2, true, "E"},    //
      {"FI=C\r\nLA=E\r\nEX=7", 3, true, "E"},    // not a letter
      {"FI=E\r\nLA=C\r\nEX=@", -1, false, "C"},  // backwards: nothing to show
      {"fi=c\r\nla=d\r\nex=d", 1, false, "D"},   // lower case
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    settings = Settings{};
    state = ProgramState{};
    read(c.file);
    EXPECT_EQ(state.driveCount, c.driveCount);
    EXPECT_EQ(state.multiDrive, c.multiDrive);
    EXPECT_EQ(settings.lastDrive, c.lastDrive);
  }
}

TEST_F(ControlFileTest, MoreThanSixDrivesAreCutToSix) {
  struct Case {
    std::string file;
    int16_t driveCount;
    std::string lastDrive;
  };
  const Case cases[] = {
      {"FI=C\r\nLA=J\r\nEX=@", 6, "H"},
      {"FI=C\r\nLA=I\r\nEX=I", 6, "H"},  // the excluded drive fell out with the cut
      {"FI=C\r\nLA=Z\r\nEX=E", 5, "H"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    settings = Settings{};
    read(c.file);
    EXPECT_EQ(state.driveCount, c.driveCount);
    EXPECT_TRUE(state.multiDrive);
    EXPECT_EQ(settings.lastDrive, c.lastDrive);
    EXPECT_EQ(row(11).substr(0, 51), "Maximum of six drives to be defined in SPACETAB.CTL");
  }
}

TEST_F(ControlFileTest, SixDrivesAndTooFewItemsOnTheStartUpScreen) {
  keyboard.typeLine("");
  keyboard.typeLine("");
  read("FI=C\r\nLA=J\r\nEX=@\r\n");
  EXPECT_EQ(bell.beeps(), 2);
  EXPECT_TRUE(keyboard.empty());  // both prompts took their Enter
  EXPECT_EQ(state.driveCount, 6);
  EXPECT_TRUE(state.multiDrive);
  EXPECT_EQ(settings.lastDrive, "H");
  EXPECT_TRUE(test::matchesGolden(video, "control_file_six_drives"));
}

TEST_F(ControlFileTest, CheckFileBlockFollowsTheCountWithoutTheSixDriveMessage) {
  read("FI=C\r\nLA=D\r\nEX=@");
  EXPECT_EQ(bell.beeps(), 1);
  EXPECT_EQ(test::textAt(video, 10, 52, 3), " 4 ");
  EXPECT_EQ(row(11).substr(0, 26), "Check File! - SPACETAB.CTL");
  EXPECT_EQ(row(12).substr(0, 32), "Insufficient Parameters Defined!");
  EXPECT_EQ(row(13).substr(0, 26), "Results are not guaranteed");
  EXPECT_EQ(row(14).substr(0, 27), "Press Enter to Continue ?  ");
}

TEST_F(ControlFileTest, FiveItemsNeedNoWarning) {
  read(kRange + "; that makes five\r\n");
  EXPECT_EQ(bell.beeps(), 0);
  EXPECT_EQ(test::textAt(video, 10, 25, 30), "Loading SPACETAB.CTL File   6 ");
  for (int r = 11; r <= 25; ++r)
    EXPECT_EQ(row(r), std::string(80, ' ')) << "row " << r;
  EXPECT_EQ(console.CURSORROW(), 11);
  EXPECT_EQ(console.CURSORCOLUMN(), 1);
}

TEST_F(ControlFileTest, TheCheckFileBlockComesBelowFiveItems) {
  struct Case {
    std::string text;
    bool warned;
  };
  const Case cases[] = {
      {kRange, true},                     // four items
      {kRange + "; a fifth\r\n", false},  // five
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    console.CLEARSCREEN();
    settings = Settings{};
    const int beepsBefore = bell.beeps();
    read(c.text);
    EXPECT_EQ(bell.beeps() - beepsBefore, c.warned ? 1 : 0);
    EXPECT_EQ(row(11).starts_with("Check File! - SPACETAB.CTL"), c.warned);
  }
}

TEST_F(ControlFileTest, EveryRoundIsCounted) {
  std::string text;
  for (int i = 0; i < 120; ++i)
    text += "; comment\r\n";
  read(kRange + text);
  EXPECT_EQ(test::textAt(video, 10, 52, 5), " 125 ");
}

TEST_F(ControlFileTest, EmptyFileCountsOneAndLacksTheRange) {
  ASSERT_TRUE(test::raises(errc::kInvalidArgument, [&] { read(""); }));
  EXPECT_EQ(test::textAt(video, 10, 25, 30), "Loading SPACETAB.CTL File   1 ");
  EXPECT_NE(file, nullptr);  // still open for the rest of the run
}

TEST_F(ControlFileTest, MissingRangeItemRaisesCode5AndLeavesTheDriveState) {
  for (std::string text : {"LA=D\r\nEX=@", "FI=C\r\nEX=@", "FI=C\r\nLA=D"}) {
    SCOPED_TRACE(text);
    settings = Settings{};
    state = ProgramState{};
    ASSERT_TRUE(test::raises(errc::kInvalidArgument, [&] { read(text); }));
    EXPECT_FALSE(state.multiDrive);
    EXPECT_EQ(state.driveCount, 0);
    EXPECT_EQ(bell.beeps(), 0);  // no warning before the error
  }
}

TEST_F(ControlFileTest, MegabyteItemsKeepOnlyWhatCounts) {
  const std::string mega(size_t(1) << 20, 'x');
  read("FC=" + mega + "254\r\n" + "BA=07" + std::string(size_t(1) << 20, ' ') + "\r\n" + "\"US" +
       mega + "\r\n14\"\r\n" + kRange);
  EXPECT_EQ(settings.freeChar, 254);
  EXPECT_EQ(settings.backgroundColor, 7);
  EXPECT_EQ(settings.textColor, 14);
  EXPECT_EQ(state.driveCount, 2);
}

TEST_F(ControlFileTest, NothingAfterTheEndItemIsRead) {
  const std::string text = kRange + "EN\r\n" + "BA=05\r\n";
  OneFile one(std::make_unique<CountingSource>(sourceOf(text)));
  readControlFile("SPACETAB.CTL", one, file, settings, state, console);
  const auto* source = static_cast<const CountingSource*>(file.get());  // kept open for us
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(source->read(), kRange.size() + 3);  // "EN" and its carriage return
  EXPECT_EQ(settings.backgroundColor, 0);
}

TEST_F(ControlFileTest, ReadErrorAndUnopenableFileRaise) {
  const std::string text = kRange + "BA=05\r\n";
  OneFile failing(std::make_unique<CountingSource>(sourceOf(text, 7)));
  ASSERT_TRUE(test::raises(errc::kReadError, [&] {
    readControlFile("SPACETAB.CTL", failing, file, settings, state, console);
  }));
  EXPECT_NE(file, nullptr);

  OneFile gone(nullptr);
  ASSERT_TRUE(test::raises(errc::kBadFileMode, [&] {
    readControlFile("SPACETAB.CTL", gone, file, settings, state, console);
  }));
}

// Random bytes, with and without Ctrl-Z: the reader either finishes or raises code 5 for a
// missing range. Without Ctrl-Z (and without an N that could make an EN item) it reads to the
// end, and asks nothing of the file after that.
TEST_F(ControlFileTest, RandomBytesNeitherCrashNorHang) {
  for (bool withCtrlZ : {true, false}) {
    SCOPED_TRACE(withCtrlZ ? "with Ctrl-Z" : "without Ctrl-Z");
    std::mt19937 random(20240611u + withCtrlZ);
    std::string text(size_t(1) << 20, '\0');
    for (char& c : text) {
      c = char(random() & 0xFF);
      if (!withCtrlZ && (c == '\x1A' || c == 'N' || c == 'n')) c = ',';
    }
    settings = Settings{};
    OneFile one(std::make_unique<CountingSource>(sourceOf(text)));
    try {
      readControlFile("SPACETAB.CTL", one, file, settings, state, console);
    } catch (const RunTimeError& e) {
      EXPECT_EQ(e.errorCode, errc::kInvalidArgument);
    }
    const auto* source = static_cast<const CountingSource*>(file.get());
    ASSERT_NE(source, nullptr);
    if (!withCtrlZ) {
      EXPECT_EQ(source->read(), text.size());
      EXPECT_EQ(source->pastEnd(), 1);
    } else {
      EXPECT_LT(source->read(), text.size());
    }
  }
}

}  // namespace
}  // namespace spt
