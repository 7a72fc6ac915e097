// The drive report on the simulated PC: whole screens of a single drive, a range with every kind
// of drive and a drive of terabytes; the bar length, the labels, how the walk ends, the
// arithmetic's errors and the large-figure rule in tables.
#include "report/drive_report.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "console/number_format.h"
#include "platform/run_time_error.h"
#include "report/error_trap.h"
#include "screen/attributes.h"
#include "support/console_rig.h"
#include "support/doubles/simulated_pc.h"
#include "support/raises.h"
#include "support/rounding_mode.h"
#include "support/screen_text.h"

namespace spt {
namespace {

// The report as the driver runs it: the two windows and the headings, then the walk with every
// run-time error handed to the real error trap and the walk resumed where the trap says. The bar
// chart window is left untitled: its title is the driver's text.
struct ReportRig {
  explicit ReportRig(std::string_view profile,
                     const std::function<void(Settings&)>& configure = nullptr)
      : pc(profile) {
    settings.borderStyle = 1;  // what the control-file step sets when there is no file
    // Colours that all differ, so every cell's attribute tells which write it came from.
    settings.backgroundColor = 1;
    settings.textColor = 7;
    settings.headingColor = 14;
    settings.windowColor = 3;
    settings.alertColor = 28;
    if (configure) configure(settings);
    applyDefaults(settings);
  }

  // A single drive as named on the command line.
  void single(std::string drive) {
    state.singleDrive = true;
    state.drive = std::move(drive);
  }
  // The configured range from firstDrive, windows sized for count drives.
  void range(int16_t count) {
    state.singleDrive = false;
    state.drive = settings.firstDrive;
    state.driveCount = count;
  }

  // The report's part of the composition, by the calls the driver makes.
  void compose() {
    console.SETCOLORS(settings.textColor, settings.backgroundColor);
    console.CLEARSCREEN();
    report.drawBarWindow("");
    report.drawTableWindow();
    report.writeHeadings();
  }

  // The steps from `first` on under the real error trap, with the banner left out.
  void runFrom(RunStep first) {
    const TrappedRun run = runUnderTrap(
        first,
        [this](RunStep step) {
          if (step == RunStep::kStartUp) compose();
          if (step == RunStep::kWalk || step == RunStep::kNextDriveStep) report.walk(step);
          if (step == RunStep::kScaleStep) report.writeScaleRow();
        },
        state, settings, console);
    trapped = run.trappedCodes;
    EXPECT_FALSE(run.failure) << run.failure->what();
  }

  // The walk and the scale row, resumed after each error as the trap says.
  void run() { runFrom(RunStep::kWalk); }

  void composeAndRun() { runFrom(RunStep::kStartUp); }

  uint8_t attr(int row, int column) const { return pc.video.at(row, column).attribute; }
  std::string text(int row, int column, int count) const {
    return test::textAt(pc.video, row, column, count);
  }
  std::vector<std::string> diskFreeCalls() const {
    std::vector<std::string> calls;
    for (const std::string& call : pc.machine.callLog()) {
      if (call.starts_with("diskFree")) calls.push_back(call.substr(9));
    }
    return calls;
  }

  sim::SimulatedPc pc;
  TextConsole console = test::consoleOn(pc);
  DosServices dos{pc.machine, pc.ticks, pc.files};
  Settings settings;
  ProgramState state;
  DriveReport report{console, pc.video, dos, settings, state};
  std::vector<int16_t> trapped;
};

std::string driveSection(char letter, std::string_view keys) {
  return std::string("[drive ") + letter + "]\n" + std::string(keys) + "\n";
}

// A drive of 1000 clusters of 2048 bytes with this many free.
std::string thousandClusters(char letter, int available) {
  return driveSection(letter,
                      "total = 1000\ncluster = 4\navailable = " + std::to_string(available));
}

void rangeOf(Settings& s, const char* first, const char* last, const char* excluded = "@") {
  s.firstDrive = first;
  s.lastDrive = last;
  s.excludedDrive = excluded;
}

// The bar on row: free cells (all but the last in headingColor, the last in windowColor), then
// used cells in textColor up to column 67.
::testing::AssertionResult barIs(const ReportRig& rig, int row, int freeCells) {
  const Settings& s = rig.settings;
  for (int column = 18; column <= 67; ++column) {
    const int index = column - 18;
    const bool isFree = index < freeCells;
    const auto wantChar = static_cast<uint8_t>(isFree ? s.freeChar : s.usedChar);
    const uint8_t wantAttr =
        MAKEATTR(!isFree ? s.textColor : (index == freeCells - 1 ? s.windowColor : s.headingColor),
                 s.backgroundColor);
    const VideoMemory::Cell cell = rig.pc.video.at(row, column);
    if (cell.character != wantChar || cell.attribute != wantAttr) {
      return ::testing::AssertionFailure()
             << "row " << row << " column " << column << ": character " << int(cell.character)
             << " attribute " << int(cell.attribute) << ", expected " << int(wantChar) << " and "
             << int(wantAttr);
    }
  }
  return ::testing::AssertionSuccess();
}

// --- Whole screens ---------------------------------------------------------------------------

TEST(DriveReportScreen, SingleDriveWithALabel) {
  ReportRig rig("[drive C]\nlabel = SYSTEM\n");
  rig.single("C:");
  rig.composeAndRun();
  EXPECT_TRUE(test::matchesGolden(rig.pc.video, "report_single_label"));
  EXPECT_EQ(rig.text(7, 3, 49),
            " C: \xE2\x95\x91 32,000 K\xE2\x95\x91 21,309,440\xE2\x95\x91 20,810\xE2\x95\x91 "
            "2048b =(2.0K)");
  EXPECT_EQ(rig.text(16, 3, 14), "SYSTEM      C:");
  EXPECT_EQ(rig.text(16, 68, 11), " 65.0 20810");
  EXPECT_EQ(rig.state.barRow, 17);  // the scale row
  EXPECT_EQ(rig.report.lastFigures().freeBytes, 21'309'440.0);
  EXPECT_TRUE(rig.trapped.empty());
}

TEST(DriveReportScreen, RangeOfSixWithExcludedInvalidAndNotReadyDrives) {
  // C..I: C labelled, D without a label, E excluded, F absent, G not ready, H and I valid.
  const std::string profile =
      driveSection('C', "label = SYSTEM") +
      driveSection('D', "available = 15000\ntotal = 65000\ncluster = 8") +
      driveSection('E', "label = SKIPPED") + driveSection('G', "state = not-ready") +
      driveSection('H', "label = LONGLABEL11\navailable = 10\ncluster = 1") +
      driveSection('I', "label = LAST\navailable = 16000");
  ReportRig rig(profile, [](Settings& s) { rangeOf(s, "C", "I", "E"); });
  rig.range(6);
  rig.composeAndRun();
  EXPECT_TRUE(test::matchesGolden(rig.pc.video, "report_range_six"));
  EXPECT_EQ(rig.trapped, std::vector<int16_t>{errc::kNotReady});
  EXPECT_EQ(rig.diskFreeCalls(), (std::vector<std::string>{"C", "D", "F", "H", "I"}));
  EXPECT_EQ(rig.text(19, 20, 47), "Disk in G: Drive is Not Ready or Disk I/O Error");
  EXPECT_EQ(rig.text(9, 3, 47), "Disk in G: Drive is Not Ready or Disk I/O Error");
  EXPECT_EQ(rig.state.tableRow, 11);
  EXPECT_EQ(rig.report.lastFigures().letter, 'I');
}

TEST(DriveReportScreen, DriveOfSeveralTerabytesBesideAnOrdinaryOne) {
  // D: 976,562,500 clusters of 4096 bytes (4 TB), 300,000,000 of them free.
  const std::string profile =
      driveSection('C', "label = SYSTEM") +
      driveSection('D', "label = ARCHIVE\ntotal = 976562500\navailable = 300000000\ncluster = 8");
  ReportRig rig(profile, [](Settings& s) { rangeOf(s, "C", "D"); });
  rig.range(2);
  rig.composeAndRun();
  EXPECT_TRUE(test::matchesGolden(rig.pc.video, "report_terabytes"));
  // Every figure in its own columns, its unit visible.
  EXPECT_EQ(rig.text(8, 3, 49),
            " D: \xE2\x95\x91  3,725 G\xE2\x95\x91 1,171,875M\xE2\x95\x91 1,144G\xE2\x95\x91 4096b "
            "=(4.0K)");
  EXPECT_EQ(rig.text(17, 68, 11), " 30.7 1144G");
}

// --- The bar ---------------------------------------------------------------------------------

TEST(DriveReportBar, FreeCellsFollowTheRoundedPercentage) {
  struct Case {
    int available;  // of 1000 clusters
    double percent;
    int freeCells;  // the whole free part, its last cell included
  };
  const Case kCases[] = {
      {19, 1.9, 1}, {40, 4.0, 2}, {45, 4.5, 2}, {990, 99.0, 49}, {1000, 100.0, 50}, {0, 0.0, 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.percent);
    ReportRig rig(thousandClusters('C', c.available));
    rig.single("C:");
    rig.composeAndRun();
    EXPECT_DOUBLE_EQ(rig.report.lastFigures().percentFree, c.percent);
    EXPECT_EQ(rig.report.lastFigures().freeCells, c.freeCells - 1);
    EXPECT_TRUE(barIs(rig, 16, c.freeCells));
  }
}

TEST(DriveReportBar, RoundingIsToTheNearestAndHalvesGoToEven) {
  EXPECT_EQ(freeCellsFor(4.5), 1);   // 4: two cells
  EXPECT_EQ(freeCellsFor(5.5), 2);   // 6: three cells, where dropping the fraction gives two
  EXPECT_EQ(freeCellsFor(5.49), 1);  // 5
  EXPECT_EQ(freeCellsFor(3.9), 1);   // 4
  EXPECT_EQ(freeCellsFor(0.0), 0);
  EXPECT_EQ(freeCellsFor(100.0), 49);
  for (const int mode : test::kRoundingModes) {
    const test::RoundingMode rounding(mode);
    EXPECT_EQ(freeCellsFor(5.5), 2) << "rounding mode " << mode;
    EXPECT_EQ(freeCellsFor(7.5), 3) << "rounding mode " << mode;  // 8, not 7
    EXPECT_EQ(freeCellsFor(6.5), 2) << "rounding mode " << mode;  // 6, not 7
  }
  EXPECT_TRUE(test::raises(errc::kOverflow, [&] { freeCellsFor(1e12); }));
}

TEST(DriveReportBar, FortyPercentWithTheDefaultCharactersCellByCell) {
  ReportRig rig(thousandClusters('C', 400));
  rig.single("C:");
  rig.composeAndRun();
  const Settings& s = rig.settings;
  for (int column = 18; column <= 36; ++column) {
    EXPECT_EQ(rig.text(16, column, 1), "\xE2\x96\x88") << column;
    EXPECT_EQ(rig.attr(16, column), MAKEATTR(s.headingColor, s.backgroundColor)) << column;
  }
  EXPECT_EQ(rig.text(16, 37, 1), "\xE2\x96\x88");
  EXPECT_EQ(rig.attr(16, 37), MAKEATTR(s.windowColor, s.backgroundColor));
  for (int column = 38; column <= 67; ++column) {
    EXPECT_EQ(rig.text(16, column, 1), "\xE2\x96\x93") << column;
    EXPECT_EQ(rig.attr(16, column), MAKEATTR(s.textColor, s.backgroundColor)) << column;
  }
  EXPECT_EQ(rig.text(16, 68, 5), " 40.0");
  // The legend, in the colours of the two parts.
  EXPECT_EQ(rig.text(23, 18, 12), "\xE2\x96\x88 Free Space");
  EXPECT_EQ(rig.attr(23, 18), MAKEATTR(s.headingColor, s.backgroundColor));
  EXPECT_EQ(rig.text(23, 56, 12), "\xE2\x96\x93 Used Space");
  EXPECT_EQ(rig.attr(23, 56), MAKEATTR(s.textColor, s.backgroundColor));
}

TEST(DriveReportBar, LabelsOfElevenCharactersAndNone) {
  struct Case {
    const char* keys;
    const char* columns3to16;
  };
  const Case kCases[] = {
      {"label = LONGLABEL11", "LONGLABEL11 C:"},
      {"label = ABC", "ABC         C:"},  // the blank after it, the window's blanks to 14
      {"", "No Volume   C:"},
  };
  for (const Case& c : kCases) {
    ReportRig rig(driveSection('C', c.keys));
    rig.single("C:");
    rig.composeAndRun();
    EXPECT_EQ(rig.text(16, 3, 14), c.columns3to16);
  }
}

// --- How the walk goes on and ends -------------------------------------------------------------

TEST(DriveReportWalk, WhereEachWalkEnds) {
  struct Case {
    const char* name;
    std::string drives;
    const char *first, *last, *excluded;
    std::vector<std::string> asked;  // the drives whose free space was queried
    std::vector<std::string> rows;   // columns 3-16 (or "Invalid Drive") of the bar rows from 16
  };
  const std::string c = driveSection('C', "label = CEE");
  const std::string d = driveSection('D', "label = DEE");
  const std::string e = driveSection('E', "label = EEE");
  const std::string g = driveSection('G', "label = GEE");
  const Case kCases[] = {
      {"D absent",
       c + e,
       "C",
       "E",
       "@",
       {"C", "D", "E"},
       {"CEE         C:", "Invalid Drive", "EEE         E:"}},
      // lastDrive invalid: on to F, which ends the walk without a word.
      {"E absent",
       c + d,
       "C",
       "E",
       "@",
       {"C", "D", "E", "F"},
       {"CEE         C:", "DEE         D:", "Invalid Drive", ""}},
      // lastDrive skipped: past it over the valid G, up to the second invalid drive.
      {"E excluded",
       c + d + e + g,
       "C",
       "E",
       "E",
       {"C", "D", "F", "G", "H"},
       {"CEE         C:", "DEE         D:", "Invalid Drive", "GEE         G:", ""}},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.name);
    ReportRig rig(k.drives, [&](Settings& s) { rangeOf(s, k.first, k.last, k.excluded); });
    rig.range(6);
    rig.composeAndRun();
    EXPECT_EQ(rig.diskFreeCalls(), k.asked);
    for (size_t i = 0; i < k.rows.size(); ++i) {
      const int row = 16 + int(i);
      const std::string& want = k.rows[i];
      if (want == "Invalid Drive") {
        EXPECT_EQ(rig.text(row, 35, 13), want) << row;
        EXPECT_EQ(rig.text(row, 3, 14), std::string(14, ' ')) << row;
      } else if (want.empty()) {
        EXPECT_EQ(rig.text(row, 3, 77), std::string(77, ' ')) << "row " << row << " stays empty";
      } else {
        EXPECT_EQ(rig.text(row, 3, int(want.size())), want) << row;
      }
    }
    const int scaleRow = 16 + int(k.rows.size());
    EXPECT_EQ(rig.text(scaleRow, 18, 2), "0%");
    EXPECT_EQ(rig.text(scaleRow, 65, 4), "100%");
    EXPECT_TRUE(rig.trapped.empty());
  }
}

TEST(DriveReportWalk, InvalidSingleDriveAndItsScaleInAlertColor) {
  ReportRig rig("");
  rig.single("Q:");
  rig.composeAndRun();
  const uint8_t alert = MAKEATTR(rig.settings.alertColor, rig.settings.backgroundColor);
  EXPECT_EQ(rig.text(16, 35, 13), "Invalid Drive");
  EXPECT_EQ(rig.attr(16, 35), alert);
  EXPECT_EQ(rig.text(7, 2, 50), std::string(50, ' ')) << "no table line";
  EXPECT_EQ(rig.text(17, 18, 2), "0%");
  EXPECT_EQ(rig.text(17, 65, 4), "100%");
  EXPECT_EQ(rig.attr(17, 18), alert);
  EXPECT_EQ(rig.attr(17, 65), alert);
  EXPECT_EQ(rig.pc.bell.beeps(), 1);
  EXPECT_EQ(rig.report.lastFigures().freeBytes, 0.0);
  EXPECT_EQ(rig.report.lastFigures().letter, 'Q');
}

TEST(DriveReportWalk, ExcludedSingleDriveExaminesNothing) {
  ReportRig rig("", [](Settings& s) { s.excludedDrive = "C"; });
  rig.single("C:");
  rig.composeAndRun();
  EXPECT_TRUE(rig.diskFreeCalls().empty());
  EXPECT_EQ(rig.pc.machine.callCount("volumeLabel"), 0);
  EXPECT_EQ(rig.text(16, 18, 2), "0%");
  EXPECT_EQ(rig.attr(16, 18), MAKEATTR(rig.settings.textColor, rig.settings.backgroundColor));
  EXPECT_EQ(rig.report.lastFigures().letter, 0) << "no drive queried";
}

TEST(DriveReportWalk, AWalkRunningOffTheScreenEndsWithTheScaleOnRow25) {
  // Every letter a valid drive and no lastDrive among them: only the screen ends the walk.
  std::string drives;
  for (char letter = 'C'; letter <= 'Z'; ++letter)
    drives += driveSection(letter, "");
  ReportRig rig(drives, [](Settings& s) { rangeOf(s, "C", "Z", "@"); });
  rig.range(6);
  rig.compose();
  const std::string headings = rig.text(5, 1, 80);
  rig.run();
  EXPECT_EQ(rig.diskFreeCalls().size(), 9u);  // C..K on rows 16..24
  EXPECT_EQ(rig.text(24, 3, 14), "No Volume   K:");
  EXPECT_EQ(rig.text(25, 18, 2), "0%");
  EXPECT_EQ(rig.text(25, 65, 4), "100%");
  EXPECT_EQ(rig.text(5, 1, 80), headings) << "nothing scrolled";
  EXPECT_EQ(rig.text(16, 3, 14), "No Volume   C:");
  EXPECT_TRUE(rig.trapped.empty());
}

TEST(DriveReportWalk, CountsAboveThe16BitSignedRangeArePositive) {
  ReportRig rig(driveSection('C', "total = 65535\navailable = 40000\ncluster = 4"));
  rig.single("C:");
  rig.composeAndRun();
  const DriveFigures& f = rig.report.lastFigures();
  EXPECT_EQ(f.totalBytes, 65535.0 * 2048);
  EXPECT_EQ(f.freeBytes, 40000.0 * 2048);
  EXPECT_EQ(rig.text(7, 8, 21), "131,070 K\xE2\x95\x91 81,920,000");
  EXPECT_EQ(rig.text(7, 30, 7), " 80,000");
}

TEST(DriveReportWalk, AClusterOf16384BytesOverflowsAsOnDos) {
  ReportRig rig(driveSection('C', "total = 2000\navailable = 1000\ncluster = 32"));
  rig.single("C:");
  rig.composeAndRun();
  // "%16384b =" from column 39, cut by "(%16.0K)" from column 46.
  EXPECT_EQ(rig.text(7, 39, 15), "%16384b(%16.0K)");
}

TEST(DriveReportWalk, ADriveOfNoSizeRaisesDivisionByZero) {
  ReportRig rig(driveSection('C', "total = 0\navailable = 0"));
  rig.single("C:");
  rig.compose();
  EXPECT_TRUE(test::raises(errc::kDivisionByZero, [&] { rig.report.walk(RunStep::kWalk); }));
  EXPECT_EQ(rig.report.lastFigures().letter, 'C');
  EXPECT_EQ(rig.report.lastFigures().totalBytes, 0.0);
  EXPECT_EQ(rig.text(7, 2, 50), std::string(50, ' ')) << "no table line";
  EXPECT_EQ(rig.state.barRow, 16);
}

TEST(DriveReportWalk, AnEmptyDriveHasNoCharacterCode) {
  // A resume at the next drive before any drive was chosen; and a walk started on nothing.
  for (const RunStep entry : {RunStep::kNextDriveStep, RunStep::kWalk}) {
    ReportRig rig("");
    rig.state.barRow = 15;
    EXPECT_TRUE(test::raises(errc::kInvalidArgument, [&] { rig.report.walk(entry); }));
    EXPECT_TRUE(rig.diskFreeCalls().empty());
  }
}

TEST(DriveReportWalk, ANotReadyDriveKeepsTheLastFiguresOfTheDriveBefore) {
  ReportRig rig(driveSection('C', "available = 7") + driveSection('D', "state = error 57"),
                [](Settings& s) { rangeOf(s, "C", "D"); });
  rig.range(2);
  rig.compose();
  EXPECT_TRUE(test::raises(errc::kReadError, [&] { rig.report.walk(RunStep::kWalk); }));
  EXPECT_EQ(rig.report.lastFigures().letter, 'C');
  EXPECT_EQ(rig.report.lastFigures().freeBytes, 7.0 * 2048);
  EXPECT_EQ(rig.state.barRow, 17) << "D's row counted";
  EXPECT_EQ(rig.state.tableRow, 7) << "the trap's line not yet written";
}

// --- Large figures ------------------------------------------------------------------------------

// What the screen shows from the figure's column.
std::string figureText(Figure figure, double bytes, bool dosDrive) {
  const FigureFormat chosen = figureFormat(figure, bytes, dosDrive);
  return formatNumbers(chosen.format, {chosen.value});
}

TEST(LargeFigures, ADosSizedDriveKeepsItsOwnTextOverflowAndAll) {
  struct Case {
    Figure figure;
    double bytes;
    const char* text;
  };
  const Case kCases[] = {
      {Figure::kDiskSize, 32'000.0 * 1024, " 32,000 K\xBA"},
      {Figure::kDiskSize, 2'097'152.0 * 1024, "%2,097,152 K\xBA"},
      {Figure::kDiskSize, 99'999'999.0 * 1024, "%99,999,999 K\xBA"},
      {Figure::kBytesFree, 0, "          0"},
      {Figure::kBytesFree, 999'999'999, "999,999,999"},
      {Figure::kBytesFree, 1'073'709'056, "%1,073,709,056"},
      {Figure::kBytesFree, 9'999'999'999, "%9,999,999,999"},
      {Figure::kKFree, 20'810.0 * 1024, " 20,810"},
      {Figure::kKFree, 9'999'999.0 * 1024, "%9,999,999"},
      {Figure::kClusterBytes, 512, " 512b ="},
      {Figure::kClusterBytes, 16'384, "%16384b ="},
      {Figure::kClusterBytes, 65'536, "%65536b ="},
      {Figure::kClusterK, 512, "(0.5K)"},
      {Figure::kClusterK, 16'384, "(%16.0K)"},
      {Figure::kClusterK, 100.0 * 1024, "(%100.0K)"},
      {Figure::kBarKFree, 20'810.0 * 1024, "20810"},
      {Figure::kBarKFree, 99'999.5 * 1024, "%100000"},
      {Figure::kBarKFree, 999'999.0 * 1024, "%999999"},  // ends in column 80
      {Figure::kBarKFree, 2'097'152.0 * 1024, "2048M"},  // would wrap past column 80
  };
  for (const Case& c : kCases)
    EXPECT_EQ(figureText(c.figure, c.bytes, true), c.text) << c.bytes;
}

TEST(LargeFigures, OtherDrivesShowTheSmallestLargerUnitThatFits) {
  constexpr double kGiB = 1024.0 * 1024 * 1024;
  constexpr double kTB = 1e12;
  struct Case {
    Figure figure;
    double bytes;
    const char* text;
  };
  const Case kCases[] = {
      {Figure::kDiskSize, 999'999.0 * 1024, "999,999 K\xBA"},  // fits: kept
      {Figure::kDiskSize, 1'000'000.0 * 1024, "    977 M\xBA"},
      {Figure::kDiskSize, 3 * kGiB, "  3,072 M\xBA"},
      {Figure::kDiskSize, 10'000'000.0 * 1024, "  9,766 M\xBA"},  // 9,765.625 M
      {Figure::kDiskSize, kTB, "953,674 M\xBA"},
      {Figure::kDiskSize, 4 * kTB, "  3,725 G\xBA"},
      {Figure::kBytesFree, 999'999'999, "999,999,999"},
      {Figure::kBytesFree, 1'000'000'000, "   976,563K"},
      {Figure::kBytesFree, 3 * kGiB, " 3,145,728K"},
      {Figure::kBytesFree, 10'000'000'000, " 9,765,625K"},
      {Figure::kBytesFree, 1.2288 * kTB, " 1,171,875M"},
      {Figure::kKFree, 999'999.0 * 1024, "999,999"},
      {Figure::kKFree, 3 * kGiB, " 3,072M"},
      {Figure::kKFree, 10'000'000.0 * 1024, " 9,766M"},
      {Figure::kKFree, 1.2288 * kTB, " 1,144G"},  // 1,171,875 M needs 9 columns
      {Figure::kClusterBytes, 16'384, "  16K ="},
      {Figure::kClusterBytes, 1024.0 * 1024, "1024K ="},
      {Figure::kClusterK, 16'384, "( 16K)"},  // a whole number before a larger unit
      {Figure::kClusterK, 65'536, "( 64K)"},
      {Figure::kClusterK, 999.0 * 1024, "(999K)"},
      {Figure::kClusterK, 1024.0 * 1024, "(1.0M)"},
      {Figure::kClusterK, 100.0 * 1024 * 1024, "(100M)"},
      {Figure::kBarKFree, 99'999.5 * 1024, "  98M"},
      {Figure::kBarKFree, 1'000'000.0 * 1024, " 977M"},
      {Figure::kBarKFree, 9'999.6 * 1024 * 1024, "  10G"},         // 10000M does not fit: rounding
      {Figure::kBarKFree, 18'446'744'073'709'551'616.0, "  16E"},  // 16,384 P, past the table
  };
  for (const Case& c : kCases) {
    const std::string text = figureText(c.figure, c.bytes, false);
    EXPECT_EQ(text, c.text) << c.bytes;
    EXPECT_EQ(text.find('%'), std::string::npos) << c.bytes;
    EXPECT_EQ(text.size(), figureFormat(c.figure, c.bytes, false).format.size())
        << "no overflow once scaled";
  }
}

TEST(LargeFigures, OnlyASimulatedDriveOfSixteenBitCountsIsDosSized) {
  struct Case {
    SpaceAnswer space;
    bool dosSized;
  };
  const SpaceFigures host{4096, 20 * 4096, 10 * 4096, 10 * 4096};
  const Case kCases[] = {
      {DriveSpace{65'535, 65'535, 512, 128}, true},  // 32,768 clusters of 64 KiB fit too
      {DriveSpace{32'768, 32'768, 512, 128}, true},
      {DriveSpace{0, 65'536, 512, 8}, false},  // 65,536 clusters need a 17th bit
      {DriveSpace{65'536, 65'536, 512, 8}, false},
      {DriveSpace{10, 20, 65'536, 1}, false},
      {DriveSpace{10, 20, 512, 65'536}, false},
      {host, false},
      {DriveSpace{0, 0, 0, DriveSpace::kInvalidDrive}, false},
  };
  for (const Case& c : kCases) {
    const auto* counts = std::get_if<DriveSpace>(&c.space);
    EXPECT_EQ(dosSized(c.space), c.dosSized)
        << (counts ? std::to_string(counts->availableClusters) + " " +
                         std::to_string(counts->totalClusters) + " " +
                         std::to_string(counts->bytesPerSector) + " " +
                         std::to_string(counts->sectorsPerCluster)
                   : "in bytes");
  }
}

}  // namespace
}  // namespace spt
