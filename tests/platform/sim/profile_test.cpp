// The profile parser: every key into the simulated PC's raw answers, the defaults, one exact
// message with file and line for each fault, and any bytes taken without harm.
#include "platform/sim/profile.h"

#include <gtest/gtest.h>

#include <random>

#include "platform/devices.h"

namespace spt::sim {
namespace {

using namespace std::string_literals;

Profile parsed(std::string_view text) {
  ParsedProfile result = parseProfile(text, "pc.ini");
  EXPECT_TRUE(result) << result.error;
  return result ? *result.profile : Profile{};
}

std::string romText(const Profile& p) {
  return std::string(p.romDate.begin(), p.romDate.end());
}

// The example of the documentation: every key of both sections.
constexpr std::string_view kExample = R"(# An IBM PC/AT of 1989
[machine]
model       = FC          # ROM model byte, hexadecimal
bios-date   = 01/10/84    # the 8 ROM characters at F000:FFF5
cpu         = 3
speed-ticks = 25
memory      = 640
equipment   = 4241
video       = ega
ega-mode    = color
ega-memory  = 256
mouse       = 2
dos         = 3.30
verify      = on
date        = 1989-03-07
time        = 13:00:56
drive       = C

[drive C]                 # one section a drive
label       = SYSTEM
available   = 10405
total       = 16000
sector      = 512
cluster     = 4
dir         = \UTIL
state       = ready
)";

TEST(Profile, TheExampleSetsEveryAnswer) {
  const Profile p = parsed(kExample);
  EXPECT_EQ(p.model, 0xFC);
  EXPECT_EQ(romText(p), "01/10/84");
  EXPECT_EQ(p.cpuClass, 3);
  EXPECT_EQ(p.speedTicks, 25);
  EXPECT_EQ(p.memoryK, 640);
  EXPECT_EQ(p.equipment, 0x4241);
  EXPECT_EQ(p.videoMode, 3);
  EXPECT_EQ(p.displayCombination, 0);
  EXPECT_EQ(p.ega.bh, 0);
  EXPECT_EQ(p.ega.bl, 3);
  EXPECT_EQ(p.mouse.ax, 0xFFFF);
  EXPECT_EQ(p.mouse.bx, 2);
  EXPECT_EQ(p.dos.al, 3);
  EXPECT_EQ(p.dos.ah, 30);
  EXPECT_EQ(p.verify, 1);
  EXPECT_EQ(p.date.year, 1989);
  EXPECT_EQ(p.date.month, 3);
  EXPECT_EQ(p.date.day, 7);
  EXPECT_EQ(p.date.weekday, 2);  // a Tuesday
  EXPECT_EQ(p.startTick, 853'054u);
  EXPECT_EQ(p.currentDrive, 3);
  ASSERT_NE(p.drive(3), nullptr);
  const SimDrive& c = *p.drive(3);
  EXPECT_EQ(c.label, "SYSTEM");
  EXPECT_EQ(c.space.availableClusters, 10405u);
  EXPECT_EQ(c.space.totalClusters, 16000u);
  EXPECT_EQ(c.space.bytesPerSector, 512u);
  EXPECT_EQ(c.space.sectorsPerCluster, 4);
  EXPECT_EQ(c.directory, "UTIL");
  EXPECT_EQ(c.error, 0);
  for (int n = 1; n <= 26; ++n) {
    if (n != 3) {
      EXPECT_EQ(p.drive(n), nullptr) << n;
    }
  }
}

TEST(Profile, NothingGivenIsAPlainAtWithOneDriveC) {
  for (std::string_view text : {"", "\n\n", "# only a comment\n; and another", "[machine]\n"}) {
    const Profile p = parsed(text);
    EXPECT_EQ(p.model, 0xFC);
    EXPECT_EQ(p.romDate[2], 0xFF);  // no date in the ROM
    EXPECT_EQ(p.cpuClass, 3);
    EXPECT_EQ(p.videoMode, 3);
    EXPECT_EQ(p.ega.bl, 3);
    EXPECT_EQ(p.mouse.ax, 0);
    EXPECT_EQ(p.verify, 0);
    EXPECT_EQ(p.currentDrive, 3);
    ASSERT_NE(p.drive(3), nullptr);
    EXPECT_FALSE(p.drive(3)->label);
    EXPECT_EQ(p.drive(3)->directory, "");
    EXPECT_EQ(p.drive(1), nullptr);
  }
}

TEST(Profile, OtherSpellingsCaseAndLineEnds) {
  const Profile p = parsed(
      "; a later machine\r\n"
      "[ MACHINE ]\r\n"
      "Model = 0xF8\r\n"
      "BIOS-Date = 12/31/99\r\n"
      "CPU=4\r\n"
      "speed-ticks = 0\n"
      "memory = 639\n"
      "equipment = 0C1h\n"
      "video = VGA\n"
      "mouse = 0\n"
      "dos = 6.22\n"
      "verify = OFF\n"
      "date = 2000-02-29\n"
      "time = 0:00:00\n"
      "drive = d:\n"
      "[Drive d:]\n"
      "label = LONGLABEL11\n"
      "available = 0\n"
      "total = 0\n"
      "sector = 4096\n"
      "cluster = 1\n"
      "dir = /games/doom/\n"
      "state = not-ready\n"
      "[drive\te]\n"
      "state = ERROR 72\n"
      "dir = \\\n"
      "[drive a]\n"
      "label=A#no blank before the comment\n"
      "available = 18446744073709551615\n"
      "total = 18446744073709551615");
  EXPECT_EQ(p.model, 0xF8);
  EXPECT_EQ(romText(p), "12/31/99");
  EXPECT_EQ(p.cpuClass, 4);
  EXPECT_EQ(p.speedTicks, 0);
  EXPECT_EQ(p.memoryK, 639);
  EXPECT_EQ(p.equipment, 0xC1);
  EXPECT_EQ(p.displayCombination, 0x1A);
  EXPECT_EQ(p.mouse.ax, 0);
  EXPECT_EQ(p.dos.al, 6);
  EXPECT_EQ(p.dos.ah, 22);
  EXPECT_EQ(p.verify, 0);
  EXPECT_EQ(p.date.weekday, 2);
  EXPECT_EQ(p.startTick, 0u);
  EXPECT_EQ(p.currentDrive, 4);
  EXPECT_EQ(p.drive(3), nullptr);  // the sections replace the default drive C
  ASSERT_NE(p.drive(4), nullptr);
  EXPECT_EQ(p.drive(4)->label, "LONGLABE.L11");
  EXPECT_EQ(p.drive(4)->space.totalClusters, 0u);
  EXPECT_EQ(p.drive(4)->space.bytesPerSector, 4096u);
  EXPECT_EQ(p.drive(4)->space.sectorsPerCluster, 1);
  EXPECT_EQ(p.drive(4)->directory, "games\\doom");
  EXPECT_EQ(p.drive(4)->error, 71);
  ASSERT_NE(p.drive(5), nullptr);
  EXPECT_EQ(p.drive(5)->error, 72);
  EXPECT_EQ(p.drive(5)->directory, "");
  EXPECT_FALSE(p.drive(5)->label);
  ASSERT_NE(p.drive(1), nullptr);
  EXPECT_EQ(p.drive(1)->label, "A");
  EXPECT_EQ(p.drive(1)->space.availableClusters, UINT64_MAX);
}

TEST(Profile, VideoAdaptersAsTheirBiosAnswers) {
  struct Case {
    std::string_view lines;
    uint8_t mode, combination, bh, bl;
  };
  const Case cases[] = {
      {"video = vga", 3, 0x1A, 0, 3},
      {"video = vga\nega-mode = mono\nega-memory = 64", 3, 0x1A, 0, 3},  // EGA keys ignored
      {"video = ega", 3, 0, 0, 3},
      {"video = ega\nega-mode = mono\nega-memory = 64", 7, 0, 1, 0},
      {"ega-memory = 128\nvideo = ega", 3, 0, 0, 1},
      {"video = ega\nega-memory = 192", 3, 0, 0, 2},
      {"video = color", 3, 0, 0, 0x10},
      {"video = mono", 7, 0, 0, 0x10},
  };
  for (const Case& c : cases) {
    const Profile p = parsed("[machine]\n" + std::string(c.lines));
    EXPECT_EQ(p.videoMode, c.mode) << c.lines;
    EXPECT_EQ(p.displayCombination, c.combination) << c.lines;
    EXPECT_EQ(p.ega.bh, c.bh) << c.lines;
    EXPECT_EQ(p.ega.bl, c.bl) << c.lines;
  }
}

TEST(Profile, DosVersionsAndLabelsInTheFormsDosGivesThem) {
  struct Version {
    std::string_view value;
    uint8_t major, minor;
  };
  const Version versions[] = {{"3.30", 3, 30}, {"3.3", 3, 30}, {"5", 5, 0},    {"5.0", 5, 0},
                              {"4.01", 4, 1},  {"0.0", 0, 0},  {"9.99", 9, 99}};
  for (const Version& v : versions) {
    const Profile p = parsed("[machine]\ndos = " + std::string(v.value));
    EXPECT_EQ(p.dos.al, v.major) << v.value;
    EXPECT_EQ(p.dos.ah, v.minor) << v.value;
  }
  struct Label {
    std::string_view value;
    std::string_view findFirst;
  };
  const Label labels[] = {{"SYSTEM", "SYSTEM"},        {"ABCDEFGH", "ABCDEFGH"},
                          {"ABCDEFGHI", "ABCDEFGH.I"}, {"ABCDEFGHIJK", "ABCDEFGH.IJK"},
                          {"MY DISK", "MY DISK"},      {"M\xC3\x9CLL", "M\x9ALL"}};
  for (const Label& l : labels) {
    const Profile p = parsed("[drive C]\nlabel = " + std::string(l.value));
    EXPECT_EQ(p.drive(3)->label, l.findFirst) << l.value;
  }
}

TEST(Profile, TheLargestMemoryAndMouseTheProbesCanReport) {
  const Profile p = parsed("[machine]\nmemory = 640\nmouse = 3\n");
  EXPECT_EQ(p.memoryK, 640);
  EXPECT_EQ(p.mouse.bx, 3);
  EXPECT_EQ(parsed("[machine]\nmemory = 0\nmouse = 0\n").mouse.ax, 0);
}

TEST(Profile, TheTimeOfDayAtThePcsTickRate) {
  struct Case {
    std::string_view time;
    uint32_t tick;
  };
  const Case cases[] = {{"00:00:00", 0},
                        {"00:00:01", 18},
                        {"01:00:00", 65'542},
                        {"13:00:56", 853'054},
                        {"23:59:59", 1'572'956}};
  for (const Case& c : cases)
    EXPECT_EQ(parsed("[machine]\ntime = " + std::string(c.time)).startTick, c.tick) << c.time;
  EXPECT_LT(ticksAt(23, 59, 59), kTicksPerDay);
}

TEST(Profile, TheCurrentDriveDefaultsToCOrTheFirstDriveListed) {
  EXPECT_EQ(parsed("[drive D]\n[drive C]").currentDrive, 3);
  EXPECT_EQ(parsed("[drive F]\n[drive D]").currentDrive, 4);
  EXPECT_EQ(parsed("[machine]\ndrive = F\n[drive D]\n[drive F]").currentDrive, 6);
}

TEST(Profile, EachFaultGivesOneMessageWithFileAndLine) {
  struct Case {
    std::string_view text;
    std::string_view message;
  };
  const Case cases[] = {
      {"[machine]\ncpus = 3", "pc.ini:2: unknown key 'cpus' in [machine]"},
      {"[drive C]\n\nspeed-ticks = 3", "pc.ini:3: unknown key 'speed-ticks' in [drive C]"},
      {"# printers\n[printer]",
       "pc.ini:2: unknown section '[printer]' (expected [machine] or "
       "[drive X])"},
      {"[drives C]", "pc.ini:1: unknown section '[drives C]' (expected [machine] or [drive X])"},
      {"[drive]", "pc.ini:1: a drive section needs one letter A to Z: '[drive]'"},
      {"[drive CD]", "pc.ini:1: a drive section needs one letter A to Z: '[drive CD]'"},
      {"[drive 1]", "pc.ini:1: a drive section needs one letter A to Z: '[drive 1]'"},
      {"[machine", "pc.ini:1: a section name must end with ']': '[machine'"},
      {"cpu = 3", "pc.ini:1: key 'cpu' comes before any section ([machine] or [drive X])"},
      {"[machine]\ncpu 3", "pc.ini:2: expected 'key = value' or a [section], not 'cpu 3'"},
      {"[machine]\n = 3", "pc.ini:2: a key is missing before '='"},
      {"[machine]\ncpu =   # none", "pc.ini:2: the value of cpu is missing"},
      {"[machine]\ncpu = 3\nCPU = 4", "pc.ini:3: cpu is given twice (first on line 2)"},
      {"[machine]\n[machine]", "pc.ini:2: [machine] appears twice (first on line 1)"},
      {"[drive C]\n[drive c:]", "pc.ini:2: [drive C] appears twice (first on line 1)"},
      {"[machine]\ncpu = 5", "pc.ini:2: bad value '5' for cpu: expected 1 to 4"},
      {"[machine]\ncpu = 0", "pc.ini:2: bad value '0' for cpu: expected 1 to 4"},
      {"[machine]\ncpu = +3", "pc.ini:2: bad value '+3' for cpu: expected 1 to 4"},
      {"[machine]\nmodel = 100",
       "pc.ini:2: bad value '100' for model: expected a hexadecimal byte such as FC"},
      {"[machine]\nequipment = 4241x",
       "pc.ini:2: bad value '4241x' for equipment: expected a hexadecimal word such as 4241"},
      {"[machine]\nspeed-ticks = 65536",
       "pc.ini:2: bad value '65536' for speed-ticks: expected 0 to 65535"},
      {"[machine]\nmemory = -1", "pc.ini:2: bad value '-1' for memory: expected 0 to 640"},
      {"[machine]\nmemory = 641", "pc.ini:2: bad value '641' for memory: expected 0 to 640"},
      {"[machine]\nmemory = 65535", "pc.ini:2: bad value '65535' for memory: expected 0 to 640"},
      {"[machine]\nbios-date = 1/10/84",
       "pc.ini:2: bad value '1/10/84' for bios-date: expected 8 characters such as 01/10/84"},
      {"[machine]\nvideo = cga",
       "pc.ini:2: bad value 'cga' for video: expected vga, ega, color or mono"},
      {"[machine]\nega-mode = colour",
       "pc.ini:2: bad value 'colour' for ega-mode: expected color or mono"},
      {"[machine]\nega-memory = 96",
       "pc.ini:2: bad value '96' for ega-memory: expected 64, 128, 192 or 256"},
      {"[machine]\nmouse = 4",
       "pc.ini:2: bad value '4' for mouse: expected the number of buttons 1 to 3, 0 for no mouse "
       "driver"},
      {"[machine]\nmouse = 255",
       "pc.ini:2: bad value '255' for mouse: expected the number of buttons 1 to 3, 0 for no "
       "mouse driver"},
      {"[machine]\ndos = 3.300",
       "pc.ini:2: bad value '3.300' for dos: expected major.minor such as 3.30, major 0 to 9"},
      {"[machine]\ndos = 3.",
       "pc.ini:2: bad value '3.' for dos: expected major.minor such as 3.30, major 0 to 9"},
      {"[machine]\ndos = 10.10",
       "pc.ini:2: bad value '10.10' for dos: expected major.minor such as 3.30, major 0 to 9"},
      {"[machine]\ndos = 255",
       "pc.ini:2: bad value '255' for dos: expected major.minor such as 3.30, major 0 to 9"},
      {"[machine]\nverify = yes", "pc.ini:2: bad value 'yes' for verify: expected on or off"},
      {"[machine]\ndate = 1989-02-29",
       "pc.ini:2: bad value '1989-02-29' for date: expected a date yyyy-mm-dd from 1980 to 2099"},
      {"[machine]\ndate = 1979-12-31",
       "pc.ini:2: bad value '1979-12-31' for date: expected a date yyyy-mm-dd from 1980 to 2099"},
      {"[machine]\ndate = 03/07/1989",
       "pc.ini:2: bad value '03/07/1989' for date: expected a date yyyy-mm-dd from 1980 to 2099"},
      {"[machine]\ntime = 24:00:00",
       "pc.ini:2: bad value '24:00:00' for time: expected a time of day hh:mm:ss such as "
       "13:00:56"},
      {"[machine]\ntime = 12:60",
       "pc.ini:2: bad value '12:60' for time: expected a time of day hh:mm:ss such as 13:00:56"},
      {"[machine]\ndrive = CD",
       "pc.ini:2: bad value 'CD' for drive: expected a drive letter such as C"},
      {"[machine]\ndrive = D\n[drive C]", "pc.ini:2: the current drive D: has no [drive] section"},
      {"[drive C]\nlabel = TWELVE_CHARS",
       "pc.ini:2: bad value 'TWELVE_CHARS' for label: expected a label of 1 to 11 characters"},
      {"[drive C]\nlabel = A\tB",
       "pc.ini:2: bad value 'A\\x09B' for label: expected a label of 1 to 11 characters"},
      {"[drive C]\navailable = 18446744073709551616",
       "pc.ini:2: bad value '18446744073709551616' for available: expected a count of clusters"},
      {"[drive C]\ntotal = 1e6",
       "pc.ini:2: bad value '1e6' for total: expected a count of clusters"},
      {"[drive C]\nsector = 0",
       "pc.ini:2: bad value '0' for sector: expected bytes per sector, 1 to 65535"},
      {"[drive C]\ncluster = -1",
       "pc.ini:2: bad value '-1' for cluster: expected sectors per cluster, 1 to 65535"},
      {"[drive C]\nstate = error 0",
       "pc.ini:2: bad value 'error 0' for state: expected ready, not-ready or error N with N "
       "from 1 to 255"},
      {"[drive C]\nstate = broken",
       "pc.ini:2: bad value 'broken' for state: expected ready, not-ready or error N with N from "
       "1 to 255"},
      {"[drive C]\navailable = 20\ntotal = 10",
       "pc.ini:2: available (20) is more than total (10) in [drive C]"},
      {"[drive C]\ntotal = 10", "pc.ini:2: available (10405) is more than total (10) in [drive C]"},
      {"[machine]\ncpu = \x1B[2J", "pc.ini:2: bad value '\\x1B[2J' for cpu: expected 1 to 4"},
  };
  for (const Case& c : cases) {
    const ParsedProfile result = parseProfile(c.text, "pc.ini");
    EXPECT_FALSE(result) << c.text;
    EXPECT_EQ(result.error, c.message) << c.text;
  }
}

TEST(Profile, ADirectoryLongerThanDosCanReportIsRefused) {
  EXPECT_TRUE(parseProfile("[drive C]\ndir = \\" + std::string(63, 'D'), "pc.ini"));
  const ParsedProfile tooLong =
      parseProfile("[drive C]\ndir = \\" + std::string(64, 'D'), "pc.ini");
  EXPECT_EQ(tooLong.error.rfind("pc.ini:2: bad value '\\\\DDD", 0), 0u) << tooLong.error;
  EXPECT_NE(tooLong.error.find("for dir: expected a directory such as \\UTIL of at most 63"),
            std::string::npos)
      << tooLong.error;
}

TEST(Profile, AMessageRepeatsAtMostFortyCharactersOfTheFault) {
  const ParsedProfile result = parseProfile("[machine]\ncpu = " + std::string(5000, '9'), "pc.ini");
  EXPECT_EQ(result.error,
            "pc.ini:2: bad value '" + std::string(40, '9') + "...' for cpu: expected 1 to 4");
}

// Whatever the bytes, the parser ends with a profile that keeps its promises or with one short
// message naming the file; run under the sanitizers this also shows it reads nothing it should not.
TEST(Profile, AnyBytesGiveAProfileOrOneMessage) {
  std::mt19937 random(20'260'101);
  const std::string alphabet =
      "[]=#;:-./\\ \t\r\n\0\x1B\xC3\x9C"
      "abcdeilmnortvyCDEFX0123456789"s;
  auto check = [](const std::string& text) {
    const ParsedProfile result = parseProfile(text, "fuzz");
    if (!result) {
      EXPECT_EQ(result.error.rfind("fuzz:", 0), 0u) << result.error;
      EXPECT_LT(result.error.size(), 300u);
      return;
    }
    const Profile& p = *result.profile;
    ASSERT_NE(p.drive(p.currentDrive), nullptr);
    for (const auto& d : p.drives) {
      if (!d) continue;
      EXPECT_LE(d->space.availableClusters, d->space.totalClusters);
      EXPECT_LE(d->directory.size(), 63u);
      if (d->label) {
        EXPECT_LE(d->label->size(), 12u);
      }
    }
  };
  for (int round = 0; round < 3000; ++round) {
    std::string text(random() % 200, ' ');
    for (char& c : text)
      c = round % 2 == 0 ? char(random()) : alphabet[random() % alphabet.size()];
    check(text);
  }
  // Mutations of a valid profile reach deeper into the values.
  for (int round = 0; round < 3000; ++round) {
    std::string text(kExample);
    for (int edits = 1 + int(random() % 4); edits > 0; --edits) {
      const size_t at = random() % text.size();
      switch (random() % 3) {
        case 0:
          text[at] = alphabet[random() % alphabet.size()];
          break;
        case 1:
          text.insert(at, 1, char(random()));
          break;
        default:
          text.erase(at, 1 + random() % 8);
          break;
      }
      if (text.empty()) text = "[";
    }
    check(text);
  }
}

}  // namespace
}  // namespace spt::sim
