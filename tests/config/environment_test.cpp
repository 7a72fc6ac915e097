// The text helpers that split the weekday list and the SPACETAB value, the value's forms, and
// the search for the control file: which names are asked for, in which order, and what follows.
#include "config/environment.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/run_time_error.h"
#include "support/console_rig.h"
#include "support/doubles/simulated_pc.h"
#include "support/raises.h"
#include "support/screen_text.h"

namespace spt {
namespace {

constexpr std::string_view kWeekdays = "Sunday,Monday,Tuesday,Wednesday,Thursday,Friday,Saturday";

TEST(FindField, FieldsOfDelimitedTexts) {
  struct Case {
    std::string_view text;
    std::string_view delimiter;
    int16_t n;
    int16_t start;
    int16_t length;
  };
  const Case cases[] = {
      {kWeekdays, ",", 1, 1, 6},    // Sunday
      {kWeekdays, ",", 3, 15, 7},   // Tuesday
      {kWeekdays, ",", 7, 49, 8},   // Saturday
      {kWeekdays, ",", 8, 57, 0},   // past the last field
      {kWeekdays, ",", 0, 57, 0},   // no field 0
      {kWeekdays, ",", 257, 1, 6},  // only the low 8 bits of n count
      {"P=C:\\UTIL/LX", "/", 2, 11, 2},
      {"P=C:\\UTIL/LX", "/;", 1, 1, 9},  // only the delimiter's first character
      {"a,,b", ",", 2, 3, 0},            // an empty field starts at the second delimiter
      {"a,", ",", 2, 3, 0},              // a closing delimiter is followed by an empty field
      {"", ",", 1, 1, 0},
  };
  for (const auto& c : cases) {
    int16_t start = -7;
    int16_t length = -7;
    FINDFIELD(c.text, c.delimiter, c.n, start, length);
    EXPECT_EQ(start, c.start) << c.text << " field " << c.n;
    EXPECT_EQ(length, c.length) << c.text << " field " << c.n;
  }
}

TEST(FindField, EmptyDelimiterLeavesStart) {
  int16_t start = 42;
  int16_t length = 0;
  FINDFIELD("a/b", "", 1, start, length);
  EXPECT_EQ(start, 42);
  EXPECT_EQ(length, -1);
}

TEST(StripChars, CountsWhatIsLeft) {
  EXPECT_EQ(STRIPCHARS("P=C:\\UTIL/LX", "/"), 11);
  EXPECT_EQ(STRIPCHARS("a/b/c", "/"), 3);
  EXPECT_EQ(STRIPCHARS("abcabc", "ca"), 2);
  EXPECT_EQ(STRIPCHARS("", "/"), 0);
  EXPECT_EQ(STRIPCHARS("abc", ""), 3);
}

TEST(ParseEnvironment, FormsOfTheValue) {
  struct Case {
    std::string_view value;  // as upper-cased by the caller
    int32_t entryCount;
    std::string entry1;
    std::string entry2;
    std::string folder;
  };
  const Case cases[] = {
      {"", 0, "", "", ""},
      {"P:C:\\TOOLS", 1, "P:C:\\TOOLS", "", "C:\\TOOLS"},
      {"P=C:\\UTIL\\", 1, "P=C:\\UTIL\\", "", "C:\\UTIL\\"},
      {"P=C:\\UTIL/LX", 2, "P=C:\\UTIL", "LX", "C:\\UTIL"},
      {"L", 1, "L", "", ""},
      {"PX", 1, "PX", "", ""},  // two characters: the root
      {"LP=C:\\X", 1, "LP=C:\\X", "", ""},
      {"P=A:\\/P=C:\\B", 2, "P=A:\\", "P=C:\\B", "C:\\B"},  // the later one replaces
      {"L/X/P=C:\\T", 3, "L", "X", "C:\\T"},  // past the second entry "P" still counts
      {"P=C:\\A/L/M/N", 4, "P=C:\\A", "L", "C:\\A"},
      {"//", 3, "", "", ""},
  };
  for (const auto& c : cases) {
    const EnvironmentEntries parsed = parseEnvironment(c.value);
    EXPECT_EQ(parsed.entryCount, c.entryCount) << c.value;
    EXPECT_EQ(parsed.envEntries[0], c.entry1) << c.value;
    EXPECT_EQ(parsed.envEntries[1], c.entry2) << c.value;
    EXPECT_EQ(parsed.controlFolder, c.folder) << c.value;
  }
}

TEST(ParseEnvironment, LonePRaisesCode5WhereverItStands) {
  for (std::string_view value : {"P", "L/P", "P/P=C:\\X", "P=C:\\X/P", "X/Y/P"}) {
    EXPECT_TRUE(test::raises(errc::kInvalidArgument, [&] { parseEnvironment(value); })) << value;
  }
}

TEST(ParseEnvironment, LongValuesSplitLikeShortOnes) {
  std::string value;
  for (int i = 0; i < 40000; ++i)
    value += "L/";
  value += "P=C:\\" + std::string(40000, 'D');
  const EnvironmentEntries parsed = parseEnvironment(value);
  EXPECT_EQ(parsed.entryCount, 40001);
  EXPECT_EQ(parsed.controlFolder, "C:\\" + std::string(40000, 'D'));
}

class LocateControlFileTest : public ::testing::Test {
 protected:
  void locate() { locateControlFile(context); }
  const std::vector<std::string>& asked() const { return pc.files.asked(); }

  sim::SimulatedPc pc;
  TextConsole console = test::consoleOn(pc);
  DosServices dos{pc.machine, pc.ticks, pc.files};
  Settings settings;
  ProgramState state;
  ConfigurationContext context{settings, state, console, dos, pc.files, pc.environment};
};

const std::string kFile = "FI=C\r\nLA=E\r\nEX=D\r\nBA=01\r\nUS=14\r\n";

TEST_F(LocateControlFileTest, NoVariableAndNoFileTriesTheRootThenTakesTheDefaults) {
  locate();
  EXPECT_EQ(asked(), (std::vector<std::string>{"SPACETAB.CTL", "\\SPACETAB.CTL"}));
  EXPECT_EQ(settings.borderStyle, 1);
  EXPECT_EQ(settings.freeChar, 219);
  EXPECT_EQ(settings.alertColor, 31);
  EXPECT_EQ(settings.excludedDrive, "@");
  EXPECT_FALSE(state.multiDrive);
  EXPECT_EQ(state.driveCount, 0);
  EXPECT_EQ(context.controlFile, nullptr);
  EXPECT_EQ(test::rowText(pc.video, 10), std::string(80, ' '));  // nothing shown
}

TEST_F(LocateControlFileTest, FolderFormsGiveTheNamesLookedFor) {
  struct Case {
    const char* value;
    const char* second;  // the name asked after "SPACETAB.CTL"
  };
  const Case cases[] = {
      {"p:c:\\tools", "C:\\TOOLS\\SPACETAB.CTL"},
      {"P=C:\\TOOLS\\", "C:\\TOOLS\\SPACETAB.CTL"},  // no second backslash
      {"P=C:\\HOME\\ME/L", "C:\\HOME\\ME\\SPACETAB.CTL"},
      {"L", "\\SPACETAB.CTL"},   // no effect: the root
      {"P=", "\\SPACETAB.CTL"},  // an empty folder: the root
      {"L/X/P=D:\\CTL", "D:\\CTL\\SPACETAB.CTL"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    sim::SimulatedPc fresh;
    fresh.environment.set("SPACETAB", c.value);
    DosServices services{fresh.machine, fresh.ticks, fresh.files};
    Settings s;
    ProgramState st;
    ConfigurationContext ctx{s, st, console, services, fresh.files, fresh.environment};
    locateControlFile(ctx);
    EXPECT_EQ(fresh.files.asked(), (std::vector<std::string>{"SPACETAB.CTL", c.second}));
    EXPECT_EQ(s.borderStyle, 1);
  }
}

TEST_F(LocateControlFileTest, FileInTheFolderIsReadAndKeptOpen) {
  pc.environment.set("SPACETAB", "p:c:\\tools");
  pc.files.add("C:\\TOOLS\\SPACETAB.CTL", kFile);
  locate();
  EXPECT_EQ(asked(), (std::vector<std::string>{"SPACETAB.CTL", "C:\\TOOLS\\SPACETAB.CTL",
                                               "C:\\TOOLS\\SPACETAB.CTL"}));
  EXPECT_EQ(settings.backgroundColor, 1);
  EXPECT_EQ(settings.textColor, 14);
  EXPECT_EQ(settings.borderStyle, 0);  // read, and it has no BO item
  EXPECT_EQ(settings.freeChar, 219);   // the defaults still follow
  EXPECT_EQ(state.driveCount, 2);
  EXPECT_TRUE(state.multiDrive);
  EXPECT_NE(context.controlFile, nullptr);
  EXPECT_EQ(test::textAt(pc.video, 10, 25, 25), "Loading SPACETAB.CTL File");
}

TEST_F(LocateControlFileTest, CurrentDirectoryWinsOverTheFolder) {
  pc.environment.set("SPACETAB", "P=C:\\TOOLS");
  pc.files.add("SPACETAB.CTL", kFile);
  pc.files.add("C:\\TOOLS\\SPACETAB.CTL", kFile + "BA=05\r\n");
  locate();
  EXPECT_EQ(asked(), (std::vector<std::string>{"SPACETAB.CTL", "SPACETAB.CTL"}));
  EXPECT_EQ(settings.backgroundColor, 1);
}

TEST_F(LocateControlFileTest, LonePRaisesCode5BeforeAnyFileIsAsked) {
  pc.environment.set("SPACETAB", "p");
  pc.files.add("SPACETAB.CTL", kFile);
  ASSERT_TRUE(test::raises(errc::kInvalidArgument, [&] { locate(); }));
  EXPECT_TRUE(asked().empty());
  EXPECT_EQ(settings.alertColor, 0);  // no defaults yet: the trap makes its own
}

TEST_F(LocateControlFileTest, FileWithoutTheRangeRaisesCode5AndStaysOpen) {
  pc.files.add("SPACETAB.CTL", "BA=01\r\n");
  ASSERT_TRUE(test::raises(errc::kInvalidArgument, [&] { locate(); }));
  EXPECT_NE(context.controlFile, nullptr);
  EXPECT_EQ(settings.alertColor, 0);
  EXPECT_EQ(state.driveCount, 0);
}

TEST_F(LocateControlFileTest, FolderOnADriveThatIsNotReadyRaises71) {
  pc.environment.set("SPACETAB", "P=A:\\");
  pc.files.fail("A:\\SPACETAB.CTL", errc::kNotReady);
  ASSERT_TRUE(test::raises(errc::kNotReady, [&] { locate(); }));
  EXPECT_EQ(asked(), (std::vector<std::string>{"SPACETAB.CTL", "A:\\SPACETAB.CTL"}));
}

}  // namespace
}  // namespace spt
