// Whole runs on the simulated PC: the finished screens of the main cases as goldens, the error
// trap's resumes as the run loop builds them, the exit status from the last drive's free space,
// and a run stopped by an error inside the trap.
#include "driver/program.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "driver/run.h"
#include "screen/attributes.h"
#include "sim_run.h"
#include "support/control_text.h"
#include "support/rounding_mode.h"
#include "support/screen_text.h"

namespace spt {
namespace {

using test::SimRun;

// The six letters C to H: a labelled drive, one not ready, one left out, one missing, two more.
constexpr std::string_view kSixDrives = R"(
[drive C]
label = SYSTEM
dir = \UTIL
[drive D]
state = not-ready
[drive E]
label = SKIPPED
[drive G]
label = DATA
available = 3000
total = 64000
[drive H]
available = 15900
total = 16000
cluster = 16
)";

TEST(WholeRun, SingleDriveWithALabel) {
  // No tail and no control file: the current drive with the usage hint.
  SimRun run("[drive C]\nlabel = SYSTEM\ndir = \\UTIL\n");
  const RunResult& result = run.run();
  EXPECT_TRUE(test::matchesGolden(run.pc.video, "run_single_drive"));
  EXPECT_EQ(result.exitStatus, 255) << "10,405 clusters of 2,048 bytes free";
  EXPECT_EQ(result.fatalReport, "");
  EXPECT_EQ(run.pc.display.kept(), 1);
  EXPECT_EQ(run.pc.display.closed(), 1);
}

TEST(WholeRun, RangeOfSixDrives) {
  SimRun run(kSixDrives);
  run.controlFile("FI=C\r\nLA=H\r\nEX=E\r\nBO=2\r\nDE=04\r\n");
  const RunResult& result = run.run();
  EXPECT_TRUE(test::matchesGolden(run.pc.video, "run_range_six_drives"));
  // H was the last drive queried: 15,900 clusters of 8,192 bytes.
  EXPECT_EQ(result.exitStatus, 255);
  // The not-ready drive beeped through the trap, the missing one for "Invalid Drive".
  EXPECT_EQ(run.pc.bell.beeps(), 2);
}

TEST(WholeRun, ErrorBeforeTheWalk) {
  // A "P" entry of one character: the trap's code-5 lines at the top, the scale row at 16.
  SimRun run;
  run.pc.environment.set("SPACETAB", "P");
  const RunResult& result = run.run();
  EXPECT_TRUE(test::matchesGolden(run.pc.video, "run_error_before_walk"));
  EXPECT_EQ(test::textAt(run.pc.video, 4, 1, 15), "Undefined Error");
  EXPECT_EQ(result.exitStatus, 1) << "no drive was queried";
}

TEST(WholeRun, MonochromeEgaWithTheMouseAndSpeedProbes) {
  SimRun run(
      "[machine]\nvideo = ega\nega-mode = mono\nega-memory = 128\nmouse = 2\n"
      "cpu = 3\nspeed-ticks = 25\n[drive C]\nlabel = MONO\n");
  // A range of one drive: the current drive is reported, with the hint.
  run.controlFile(test::controlText('C', {"MO=Y", "SP=Y", "BO=4"}));
  run.run();
  EXPECT_TRUE(test::matchesGolden(run.pc.video, "run_ega_mono_probes"));
  EXPECT_EQ(run.pc.machine.callCount("mouseReset"), 1);
  EXPECT_EQ(run.pc.machine.callCount("speedLoopTicks"), 1);
}

TEST(WholeRun, DriveOfSeveralTerabytes) {
  // 8 TB in 4 K clusters, a little over half free.
  SimRun run(
      "[drive C]\nlabel = ARCHIVE\nsector = 512\ncluster = 8\n"
      "total = 1953125000\navailable = 1034567890\n");
  const RunResult& result = run.run("C:");
  EXPECT_TRUE(test::matchesGolden(run.pc.video, "run_terabytes"));
  EXPECT_EQ(result.exitStatus, 255);
}

TEST(WholeRun, DrivesOfOneToTenGigabytesAndADosSizedOne) {
  // C, D and E in 4 KiB clusters (1, 3 and 9.5 GiB): every figure in its field, a unit where
  // its own format would overflow. F is DOS-sized, 32,768 clusters of 64 KiB (2 GiB): shown as
  // DOS showed it, "%" overflow and all, but for the bar line's figure that would wrap.
  SimRun run(
      "[drive C]\nlabel = ONE\ncluster = 8\ntotal = 262144\navailable = 100000\n"
      "[drive D]\nlabel = THREE\ncluster = 8\ntotal = 786432\navailable = 700000\n"
      "[drive E]\nlabel = NINEHALF\ncluster = 8\ntotal = 2490368\navailable = 1234567\n"
      "[drive F]\nlabel = DOSTWO\ncluster = 128\ntotal = 32768\navailable = 20000\n");
  run.controlFile(test::controlText('F', {"BO=1", "DE=01"}));
  run.run();
  EXPECT_TRUE(test::matchesGolden(run.pc.video, "run_gigabyte_drives"));
  EXPECT_TRUE(test::screenIsWhole(run.pc.video, 11, 21));
  for (int row = 7; row <= 9; ++row) {
    const std::string line = test::textAt(run.pc.video, row, 7, 45);
    EXPECT_EQ(line.find('%'), std::string::npos) << line;
    for (const int column : {7, 17, 29, 37})
      EXPECT_EQ(test::textAt(run.pc.video, row, column, 1), "\u2551") << row << " " << column;
    EXPECT_EQ(test::textAt(run.pc.video, row, 39, 7), "4096b =") << row;
  }
  EXPECT_EQ(test::textAt(run.pc.video, 8, 3, 49),
            " D: \u2551  3,072 M\u2551 2,800,000K\u2551 2,734M\u2551 4096b =(4.0K)");
  EXPECT_EQ(test::textAt(run.pc.video, 10, 8, 10), "%2,097,152");
  EXPECT_EQ(test::textAt(run.pc.video, 19, 74, 5), "1250M");
}

TEST(WholeRun, AnErrorAfterTheLegendStaysOnRow24) {
  // After C the legend leaves the cursor at (24, 1); D has no size (code 11). The message
  // stays on row 24 and nothing scrolls.
  SimRun run("[drive C]\nlabel = FIRST\n[drive D]\ntotal = 0\navailable = 0\n");
  run.controlFile(test::controlText('D', {"BO=1", "DE=01"}));
  run.run();
  EXPECT_TRUE(test::matchesGolden(run.pc.video, "run_error_on_row_24"));
  EXPECT_TRUE(test::screenIsWhole(run.pc.video, 9, 19));
  EXPECT_EQ(test::textAt(run.pc.video, 24, 1, 32), "Undefined Error              11 ");
  EXPECT_EQ(test::textAt(run.pc.video, 18, 18, 2), "0%") << "the scale one row below D's";
}

TEST(WholeRun, NotReadyDriveNamedOnTheCommandLine) {
  // Not from the current drive: the trap resumes at the next-drive step, which ends a single
  // drive's walk; the scale row follows one row lower.
  SimRun run("[drive C]\n[drive A]\nstate = not-ready\n");
  run.run("A:");
  const std::string message = "Disk in A: Drive is Not Ready or Disk I/O Error";
  EXPECT_EQ(test::textAt(run.pc.video, 16, 20, 47), message);
  EXPECT_EQ(test::textAt(run.pc.video, 7, 3, 47), message);
  EXPECT_EQ(test::textAt(run.pc.video, 17, 18, 2), "0%");
  EXPECT_EQ(run.result.exitStatus, 1);
}

TEST(WholeRun, NotReadyCurrentDriveFailsAtStartUp) {
  // The directory query of start-up meets the drive first, before any drive is chosen: the
  // message names no letter, the next-drive step then fails on the empty drive (code 5), and
  // the scale step follows.
  SimRun run("[machine]\ndrive = A\n[drive A]\nstate = not-ready\n");
  const RunResult& result = run.run();
  const std::string message = "Disk in : Drive is Not Ready or Disk I/O Error";
  EXPECT_EQ(test::textAt(run.pc.video, 15, 20, 46), message);
  EXPECT_EQ(test::textAt(run.pc.video, 1, 3, 46), message);
  EXPECT_EQ(test::textAt(run.pc.video, 2, 1, 40), "Invalid Statement in Enviroment Variable");
  EXPECT_EQ(test::textAt(run.pc.video, 5, 1, 15), "Undefined Error");
  EXPECT_EQ(test::textAt(run.pc.video, 16, 18, 2), "0%");
  EXPECT_EQ(run.pc.bell.beeps(), 2);
  EXPECT_EQ(result.exitStatus, 1);
}

TEST(WholeRun, ARangeOfValidDrivesEndsAboveTheBottomRow) {
  // Every letter a drive, the last one left out: the walk runs on past lastDrive, and would run
  // off the screen. It ends, and the banner and the exit follow.
  std::string profile;
  for (char letter = 'C'; letter <= 'Z'; ++letter)
    profile += std::string("[drive ") + letter + "]\n";
  SimRun run(profile);
  run.controlFile(test::controlText('E', {"BO=1", "DE=01"}, 'E'));
  const RunResult& result = run.run();
  EXPECT_EQ(result.exitStatus, 255);
  EXPECT_EQ(result.fatalReport, "");
  EXPECT_EQ(run.pc.display.closed(), 1);
  EXPECT_EQ(run.pc.ticks.elapsed(), 31u) << "the banner ran its 31 passes";
  EXPECT_LT(run.pc.machine.callCount("diskFree"), 24);
}

TEST(WholeRun, AnErrorInsideTheTrapStopsTheRun) {
  // WA 45 passes the defaults but is no console colour: the headings' first use of it raises,
  // and the trap's own colour change fails in turn.
  SimRun run;
  run.controlFile(test::controlText('C', {"WA=45", "BO=1"}));
  const RunResult& result = run.run();
  EXPECT_EQ(result.exitStatus, kTrapFailureStatus);
  EXPECT_EQ(result.fatalReport,
            "spt: stopped: run-time error 5 in the error trap (handling error 5)");
  EXPECT_EQ(run.pc.display.kept(), 1);
  EXPECT_EQ(run.pc.display.closed(), 1);
  EXPECT_FALSE(run.pc.ticks.handlerInstalled()) << "the clock is off";
  EXPECT_EQ(test::textAt(run.pc.video, 3, 42, 10), std::string(10, ' '));
  // The screen as it stood: the composition up to the headings, no banner.
  EXPECT_EQ(test::textAt(run.pc.video, 1, 62, 14), "-= SPACETAB =-");
  EXPECT_EQ(test::textAt(run.pc.video, 25, 10, 62), std::string(62, ' '));
}

TEST(ExitStatus, FromTheLastDrivesFreeBytes) {
  // One byte a cluster, so the free clusters are the free bytes.
  struct Case {
    uint64_t freeBytes;
    int status;
  };
  const Case cases[] = {
      {0, 1},         {999, 1},       {1'999, 1},     {2'000, 2},
      {254'000, 254}, {254'999, 254}, {255'000, 255}, {40'000'000, 255},
  };
  for (const auto& c : cases) {
    SimRun run("[drive C]\nsector = 1\ncluster = 1\ntotal = 50000000\navailable = " +
               std::to_string(c.freeBytes) + "\n");
    EXPECT_EQ(run.run("C:").exitStatus, c.status) << c.freeBytes << " bytes free";
  }
}

TEST(ExitStatus, HugeFiguresAreClampedNotWrapped) {
  SimRun run(
      "[drive C]\nsector = 65535\ncluster = 65535\ntotal = 18446744073709551615\n"
      "available = 18446744073709551615\n");
  EXPECT_EQ(run.run("C:").exitStatus, 255);

  EXPECT_EQ(exitCodeFor(1e300), 255);
  EXPECT_EQ(exitCodeFor(std::numeric_limits<double>::infinity()), 255);
  EXPECT_EQ(exitCodeFor(std::nan("")), 1);
  EXPECT_EQ(exitCodeFor(-5), 1);
  // Rounding first, halves to even: 1,999.5 is 2,000 and 2,000.5 stays 2,000.
  EXPECT_EQ(exitCodeFor(1'999.5), 2);
  EXPECT_EQ(exitCodeFor(2'000.5), 2);
  EXPECT_EQ(exitCodeFor(254'999.5), 255);
  EXPECT_EQ(exitCodeFor(254'998.5), 254);
  for (const int mode : test::kRoundingModes) {
    const test::RoundingMode rounding(mode);
    EXPECT_EQ(exitCodeFor(1'999.5), 2) << "rounding mode " << mode;
    EXPECT_EQ(exitCodeFor(254'999.5), 255) << "rounding mode " << mode;
  }
}

}  // namespace
}  // namespace spt
