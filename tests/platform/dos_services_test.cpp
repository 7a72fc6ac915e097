// DOS services: the conversions the operations make themselves, on a simulated PC whose raw
// answers the tests set, and the disk errors that pass through them untouched.
#include "platform/dos_services.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/run_time_error.h"
#include "support/doubles/simulated_pc.h"
#include "support/raises.h"

namespace spt {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// C: is current and labelled; D: is big, deep and long-labelled; A: does not answer; E: cannot
// be read; G: has no label. B: and F: are no drives.
constexpr std::string_view kProfile = R"(
[machine]
drive = C
date  = 1989-03-07
[drive A]
state = not-ready
[drive C]
label     = SYSTEM
available = 10405
total     = 16000
sector    = 512
cluster   = 4
[drive D]
label     = ABCDEFGHIJK
available = 3000000000
total     = 4000000000
sector    = 4096
cluster   = 1
dir       = \DOS\UTIL
[drive E]
state = error 57
[drive G]
)";

class DosServicesTest : public ::testing::Test {
 protected:
  sim::SimDrive& drive(char letter) { return *pc.machine.profile().drive(letter - 'A' + 1); }

  sim::SimulatedPc pc{kProfile};
  DosServices dos{pc.machine, pc.ticks, pc.files};
};

TEST(DriveNumber, LowFiveBitsOfTheFirstCharacter) {
  struct Case {
    std::string_view drive;
    int number;
  };
  const Case cases[] = {
      {"", 0},      {"@", 0},  {"@:", 0}, {"A", 1},    {"a", 1},  {"C", 3},
      {"c:", 3},    {"C:", 3}, {"Z", 26}, {"z", 26},   {"[", 27}, {"\\", 28},
      {"\x7F", 31}, {"`", 0},  {"3", 19}, {"\xC3", 3}, {"CD", 3}, {{"\0", 1}, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(driveNumber(c.drive), c.number) << '"' << c.drive << '"';
}

TEST_F(DosServicesTest, DiskFreeCurrentDriveAndLetterFormsGiveTheSameFigures) {
  for (std::string_view ref : {"", "@", "C", "c", "C:", "c:\\"}) {
    const DriveSpace space = std::get<DriveSpace>(dos.DISKFREE(ref));
    EXPECT_EQ(space.availableClusters, 10405u) << ref;
    EXPECT_EQ(space.totalClusters, 16000u) << ref;
    EXPECT_EQ(space.bytesPerSector, 512u) << ref;
    EXPECT_EQ(space.sectorsPerCluster, 4) << ref;
  }
  EXPECT_EQ(pc.machine.callCount("diskFree"), 6);
}

TEST_F(DosServicesTest, DiskFreeKeepsCountsThatDoNotFitSixteenBits) {
  const DriveSpace space = std::get<DriveSpace>(dos.DISKFREE("D:"));
  EXPECT_EQ(space.availableClusters, 3'000'000'000u);
  EXPECT_EQ(space.totalClusters, 4'000'000'000u);
  EXPECT_EQ(space.bytesPerSector, 4096u);
  EXPECT_FALSE(space.invalid());
}

TEST_F(DosServicesTest, DiskFreeOfNoDriveIsMinusOneAndZeros) {
  for (std::string_view ref : {"B", "F:", "Q", "[", "\\", "\x7F"}) {
    const DriveSpace space = std::get<DriveSpace>(dos.DISKFREE(ref));
    EXPECT_TRUE(space.invalid()) << ref;
    EXPECT_EQ(space.sectorsPerCluster, -1) << ref;
    EXPECT_EQ(space.availableClusters, 0u) << ref;
    EXPECT_EQ(space.totalClusters, 0u) << ref;
    EXPECT_EQ(space.bytesPerSector, 0u) << ref;
  }
  // 27..31 name no drive on any machine: the machine is not even asked.
  EXPECT_THAT(pc.machine.callLog(), ElementsAre("diskFree B", "diskFree F", "diskFree Q"));
}

TEST_F(DosServicesTest, EveryDiskConditionReachesTheCallerAndNoOutputIsWritten) {
  for (int16_t code : {errc::kNotReady, errc::kReadError, errc::kUnknownUnit, errc::kWriteProtected,
                       errc::kUnknownMedia, errc::kWriteFault}) {
    drive('E').error = code;
    std::string label(11, ' ');
    std::string path(64, ' ');
    int16_t count = 99, errorCode = 99, length = 99, errorFlag = 99;
    EXPECT_TRUE(test::raises(code, [&] { dos.DISKFREE("E:"); }));
    EXPECT_TRUE(test::raises(code, [&] { dos.GETLABEL("E:", label, count, errorCode); }));
    EXPECT_TRUE(test::raises(code, [&] { dos.GETDIR("E", path, length, errorFlag); }));
    EXPECT_EQ(label, std::string(11, ' '));
    EXPECT_EQ(path, std::string(64, ' '));
    EXPECT_EQ(count, 99);
    EXPECT_EQ(errorCode, 99);
    EXPECT_EQ(length, 99);
    EXPECT_EQ(errorFlag, 99);
  }
  // A drive that is not ready is not ready for the current-drive forms either.
  pc.machine.profile().currentDrive = 1;
  EXPECT_THROW(dos.DISKFREE(""), RunTimeError);
}

TEST_F(DosServicesTest, FileExistsTriesAtMostSeventyNineCharactersUpToAZero) {
  pc.files.add("SPACETAB.CTL", "US07");
  const std::string longName = std::string(75, 'A') + "\\SPT.CTL";  // 83 characters
  pc.files.add(longName.substr(0, 79), "");
  struct Case {
    std::string name;
    int16_t result;
    std::vector<std::string> asked;
  };
  const Case cases[] = {
      {"", 0, {}},
      {std::string("\0SPACETAB.CTL", 13), 0, {}},
      {"SPACETAB.CTL", -1, {"SPACETAB.CTL"}},
      {"spacetab.ctl", -1, {"spacetab.ctl"}},
      {std::string("SPACETAB.CTL\0.BAK", 17), -1, {"SPACETAB.CTL"}},
      {"MISSING.CTL", 0, {"MISSING.CTL"}},
      {longName, -1, {longName.substr(0, 79)}},
  };
  for (const Case& c : cases) {
    const size_t before = pc.files.asked().size();
    EXPECT_EQ(dos.FILEEXISTS(c.name), c.result) << c.name;
    const std::vector<std::string> asked(pc.files.asked().begin() + long(before),
                                         pc.files.asked().end());
    EXPECT_EQ(asked, c.asked) << c.name;
  }
}

TEST_F(DosServicesTest, FileExistsPassesADriveThatIsNotReadyOn) {
  pc.files.fail("A:\\SPACETAB.CTL", errc::kNotReady);
  EXPECT_TRUE(test::raises(errc::kNotReady, [&] { dos.FILEEXISTS("A:\\SPACETAB.CTL"); }));
}

TEST_F(DosServicesTest, DosVersionReadsVersionZeroAsOnePointZero) {
  struct Case {
    DosVersionAnswer answer;
    int16_t major, minor;
  };
  const Case cases[] = {{{3, 30}, 3, 30}, {{5, 0}, 5, 0}, {{6, 22}, 6, 22},
                        {{0, 0}, 1, 0},   {{0, 5}, 1, 0}, {{255, 255}, 255, 255}};
  for (const Case& c : cases) {
    pc.machine.profile().dos = c.answer;
    int16_t major = -7, minor = -7;
    dos.DOSVERSION(major, minor);
    EXPECT_EQ(major, c.major) << int(c.answer.al) << "." << int(c.answer.ah);
    EXPECT_EQ(minor, c.minor) << int(c.answer.al) << "." << int(c.answer.ah);
  }
}

TEST_F(DosServicesTest, GetDriveReplacesOnlyTheFirstCharacter) {
  std::string withColon = "x:", bare = "x", empty;
  dos.GETDRIVE(withColon);
  dos.GETDRIVE(bare);
  dos.GETDRIVE(empty);
  EXPECT_EQ(withColon, "C:");
  EXPECT_EQ(bare, "C");
  EXPECT_EQ(empty, "");
  pc.machine.profile().currentDrive = 26;
  dos.GETDRIVE(withColon);
  EXPECT_EQ(withColon, "Z:");
}

TEST_F(DosServicesTest, GetLabelDropsTheDotAndNeedsElevenCharactersOfRoom) {
  struct Case {
    std::string_view drive;
    size_t room;
    int16_t errorCode;
    std::string_view label;  // the first count characters; the rest of the text stays blank
  };
  const Case cases[] = {
      {"C", 11, 0, "SYSTEM"},
      {"", 11, 0, "SYSTEM"},
      {"@", 20, 0, "SYSTEM"},
      {"d:", 11, 0, "ABCDEFGHIJK"},
      {"G", 11, dos_error::kNoMoreFiles, ""},
      {"B", 11, dos_error::kPathNotFound, ""},
      {"[", 11, dos_error::kPathNotFound, ""},
      {"C", 10, -1, ""},
      {"C", 0, -1, ""},
      {"G", 5, dos_error::kNoMoreFiles, ""},  // no label: DOS's code, not the room's
  };
  for (const Case& c : cases) {
    std::string text(c.room, ' ');
    int16_t count = 99, errorCode = 99;
    dos.GETLABEL(c.drive, text, count, errorCode);
    EXPECT_EQ(errorCode, c.errorCode) << c.drive << " room " << c.room;
    EXPECT_EQ(text.substr(0, size_t(count)), c.label) << c.drive << " room " << c.room;
    EXPECT_EQ(text.substr(size_t(count)), std::string(c.room - size_t(count), ' '))
        << c.drive << " room " << c.room;
  }
}

TEST_F(DosServicesTest, GetLabelReadsTheNameFieldAsFindFirstLeavesIt) {
  struct Case {
    std::string name;  // the raw name find-first gives
    std::string_view label;
  };
  const Case cases[] = {
      {"ABCDEFGH", "ABCDEFGH"},
      {"ABCDEFGH.I", "ABCDEFGHI"},
      {"ABCDEFGHXIJ", "ABCDEFGHIJ"},        // the ninth goes whatever it is
      {"AB.CD", "AB.CD"},                   // a dot within the first eight is the label's own
      {"ABCDEFGH.IJKLMNO", "ABCDEFGHIJK"},  // at most 12 characters are read
      {std::string("AB\0CD", 5), "AB"},
      {"", ""},
  };
  for (const Case& c : cases) {
    drive('C').label = c.name;
    std::string text(11, ' ');
    int16_t count = 99, errorCode = 99;
    dos.GETLABEL("C", text, count, errorCode);
    EXPECT_EQ(errorCode, 0) << c.name;
    EXPECT_EQ(text.substr(0, size_t(count)), c.label) << c.name;
  }
}

TEST_F(DosServicesTest, GetDirPutsTheBackslashFirstAndCountsIt) {
  struct Case {
    std::string_view drive;
    size_t room;
    int16_t errorFlag;
    std::string_view path;
  };
  const Case cases[] = {
      {"C", 64, 0, "\\"},          {"", 64, 0, "\\"}, {"D:", 64, 0, "\\DOS\\UTIL"},
      {"d", 80, 0, "\\DOS\\UTIL"}, {"B", 64, -1, ""}, {"[", 64, -1, ""},
      {"D", 63, -1, ""},           {"C", 0, -1, ""},
  };
  for (const Case& c : cases) {
    std::string text(c.room, '.');
    int16_t length = 99, errorFlag = 99;
    dos.GETDIR(c.drive, text, length, errorFlag);
    EXPECT_EQ(errorFlag, c.errorFlag) << c.drive << " room " << c.room;
    EXPECT_EQ(length, int16_t(c.path.size())) << c.drive << " room " << c.room;
    EXPECT_EQ(text.substr(0, size_t(length)), c.path) << c.drive << " room " << c.room;
    EXPECT_EQ(text.size(), c.room);
  }
  // Too little room fails before the machine is asked.
  EXPECT_EQ(pc.machine.callCount("currentDirectory"), 5);
}

TEST_F(DosServicesTest, GetDirTakesAtMostSixtyThreeCharactersUpToAZero) {
  struct Case {
    std::string answer;
    std::string path;
  };
  const Case cases[] = {
      {std::string(63, 'X'), "\\" + std::string(63, 'X')},
      {std::string(70, 'X'), "\\" + std::string(63, 'X')},
      {std::string("DOS\0UTIL", 8), "\\DOS"},
  };
  for (const Case& c : cases) {
    drive('C').directory = c.answer;
    std::string text(64, ' ');
    int16_t length = 0, errorFlag = 0;
    dos.GETDIR("C", text, length, errorFlag);
    EXPECT_EQ(errorFlag, 0);
    EXPECT_EQ(text.substr(0, size_t(length)), c.path) << c.answer;
  }
}

TEST(MonthName, EveryMonthFromThePackedTable) {
  const std::string_view names[] = {"January",   "February", "March",    "April",
                                    "May",       "June",     "July",     "August",
                                    "September", "October",  "November", "December"};
  for (int16_t month = 1; month <= 12; ++month) {
    std::string buffer(9, ' ');
    int16_t length = 0;
    DosServices::MONTHNAME(buffer, length, month);
    const std::string_view name = names[month - 1];
    EXPECT_EQ(length, int16_t(name.size())) << month;
    EXPECT_EQ(buffer.substr(0, size_t(length)), name) << month;
    EXPECT_EQ(buffer.size(), 9u);
  }
}

TEST(MonthName, OutsideOneToTwelveGivesLengthZeroAndLeavesTheText) {
  for (int16_t month : {0, 13, 14, -1, 255, INT16_MAX, INT16_MIN}) {
    std::string buffer = "unchanged";
    int16_t length = 99;
    DosServices::MONTHNAME(buffer, length, month);
    EXPECT_EQ(length, 0) << month;
    EXPECT_EQ(buffer, "unchanged") << month;
  }
}

TEST(MonthName, AShortTextGrowsToTheName) {
  std::string buffer;
  int16_t length = 0;
  DosServices::MONTHNAME(buffer, length, 9);
  EXPECT_EQ(buffer, "September");
  EXPECT_EQ(length, 9);
}

TEST(DosServicesDate, WeekdayCountsFromSundayAndTheDateTextIsMonthDayYear) {
  struct Case {
    std::string_view date;
    int16_t weekday;
    std::string_view text;
  };
  const Case cases[] = {
      {"1989-03-05", 1, "03-05-1989"},  // Sunday
      {"1989-03-07", 3, "03-07-1989"},  // Tuesday
      {"1989-03-11", 7, "03-11-1989"},  // Saturday
      {"2000-02-29", 3, "02-29-2000"}, {"2099-12-31", 5, "12-31-2099"},
  };
  for (const Case& c : cases) {
    sim::SimulatedPc pc("[machine]\ndate = " + std::string(c.date));
    DosServices dos(pc.machine, pc.ticks, pc.files);
    EXPECT_EQ(dos.WEEKDAY(), c.weekday) << c.date;
    EXPECT_EQ(dos.DATETEXT(), c.text) << c.date;
  }
}

TEST_F(DosServicesTest, ExitStatusIsTheLowByteOfTheLastCode) {
  struct Case {
    std::vector<int16_t> codes;
    int status;
  };
  const Case cases[] = {{{}, 0},    {{300}, 44},  {{5, 7}, 7},   {{-1}, 255},
                        {{256}, 0}, {{255}, 255}, {{7, 300}, 44}};
  for (const Case& c : cases) {
    DosServices local(pc.machine, pc.ticks, pc.files);
    for (int16_t code : c.codes)
      local.SETEXITCODE(code);
    EXPECT_EQ(local.exitStatus(), c.status) << ::testing::PrintToString(c.codes);
  }
}

TEST_F(DosServicesTest, WaitTicksWaitsForExactlyNTickChanges) {
  struct Case {
    uint16_t n;
    uint64_t ticks;
  };
  const Case cases[] = {{0, 0}, {1, 1}, {18, 18}, {uint16_t(-1), 65'535}};
  for (const Case& c : cases) {
    const uint64_t before = pc.ticks.elapsed();
    dos.WAITTICKS(c.n);
    EXPECT_EQ(pc.ticks.elapsed() - before, c.ticks) << c.n;
  }
}

TEST_F(DosServicesTest, VerifyIsOneWhenTheFlagIsSet) {
  for (auto [flag, expected] : {std::pair{0, 0}, {1, 1}, {2, 1}}) {
    pc.machine.profile().verify = uint8_t(flag);
    EXPECT_EQ(dos.GETVERIFY(), expected) << flag;
  }
}

TEST_F(DosServicesTest, NothingButTheServicesTouchTheMachine) {
  int16_t length = 0;
  std::string name(9, ' ');
  DosServices::MONTHNAME(name, length, 3);
  dos.SETEXITCODE(3);
  dos.WAITTICKS(2);
  EXPECT_THAT(pc.machine.callLog(), IsEmpty());
}

}  // namespace
}  // namespace spt
