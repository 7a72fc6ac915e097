// The error trap: the fix-ups of barRow and alertColor, the three lines of code 5, the not-ready
// message at its two places, "Undefined Error" with the code in the next print zone, the resume
// points, an error inside the trap itself, and the run's steps resumed where it says.
#include "report/error_trap.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/run_time_error.h"
#include "screen/attributes.h"
#include "support/console_rig.h"
#include "support/doubles/test_doubles.h"
#include "support/screen_text.h"

namespace spt {
namespace {

class ErrorTrapTest : public ::testing::Test, protected test::ConsoleRig {
 protected:
  ErrorTrapTest() {
    settings.alertColor = 31;
    state.barRow = 15;
    state.tableRow = 6;
  }

  std::string row(int r) {
    std::string text = test::rowText(video, r);
    return text.substr(0, text.find_last_not_of(' ') + 1);
  }

  Settings settings;
  ProgramState state;
};

TEST_F(ErrorTrapTest, InvalidArgumentBeforeTheReportWritesItsLinesAtTheTop) {
  // An error during start-up: nothing has set barRow or alertColor yet.
  settings.alertColor = 0;
  state.barRow = 0;
  state.tableRow = 0;
  console.SETCOLORS(7, 1);

  EXPECT_EQ(errorTrap(errc::kInvalidArgument, state, settings, console), RunStep::kScaleStep);

  EXPECT_EQ(state.barRow, 15);
  EXPECT_EQ(settings.alertColor, 31);
  EXPECT_EQ(bell.beeps(), 1);
  EXPECT_EQ(row(1), "Invalid Statement in Enviroment Variable");
  EXPECT_EQ(row(2), "OR Invalid Statement in SPACETAB.CTL");
  EXPECT_EQ(row(3), "OR Disk with SPACETAB.CTL Missing?");
  EXPECT_EQ(row(4), "Undefined Error              5");
  EXPECT_EQ(test::textAt(video, 4, 29, 3), " 5 ");
  EXPECT_EQ(console.CURSORROW(), 5);
  EXPECT_EQ(console.CURSORCOLUMN(), 1);
  // Blinking white on the background that was in force.
  for (int r = 1; r <= 4; ++r)
    EXPECT_EQ(video.at(r, 1).attribute, MAKEATTR(31, 1)) << "row " << r;
  EXPECT_EQ(state.tableRow, 0);
}

// --- Where the run goes on ---------------------------------------------------------------------

struct Failing {
  RunStep step;  // raises the first time it runs
  int16_t code;
};

struct Case {
  const char* name;
  Failing failing;
  bool driveFromCurrent;
  std::vector<RunStep> ran;  // every step entered, the failing one included
};

// The run's steps under the trap, each recorded, the first run of failing.step raising its code.
class RunStepsTest : public ErrorTrapTest {
 protected:
  RunStepsTest() { state.drive = "C:"; }
  TrappedRun run(Failing failing) {
    return runUnderTrap(
        RunStep::kStartUp,
        [&](RunStep step) {
          ran.push_back(step);
          if (step == failing.step && !raised) {
            raised = true;
            throw RunTimeError(failing.code);
          }
        },
        state, settings, console);
  }

  std::vector<RunStep> ran;
  bool raised = false;
};

TEST_F(RunStepsTest, WhereEachErrorResumes) {
  using S = RunStep;
  constexpr int16_t kNotReady = errc::kNotReady, k5 = errc::kInvalidArgument;
  // clang-format off
  const Case cases[] = {
      {"no error", {S::kExit, 0}, false, {S::kStartUp, S::kWalk, S::kScaleStep, S::kBanner}},
      {"not ready in the walk", {S::kWalk, kNotReady}, false,
       {S::kStartUp, S::kWalk, S::kNextDriveStep, S::kScaleStep, S::kBanner}},
      {"not ready in the current drive's walk", {S::kWalk, kNotReady}, true,
       {S::kStartUp, S::kWalk, S::kScaleStep, S::kBanner}},
      {"not ready at start-up", {S::kStartUp, kNotReady}, false,
       {S::kStartUp, S::kNextDriveStep, S::kScaleStep, S::kBanner}},
      {"code 5 at start-up skips the walk", {S::kStartUp, k5}, false,
       {S::kStartUp, S::kScaleStep, S::kBanner}},
      {"a failing scale row is not written again", {S::kScaleStep, k5}, false,
       {S::kStartUp, S::kWalk, S::kScaleStep, S::kBanner}},
      {"a failing banner ends the steps", {S::kBanner, kNotReady}, false,
       {S::kStartUp, S::kWalk, S::kScaleStep, S::kBanner}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ran.clear();
    raised = false;
    state.barRow = 15;
    state.tableRow = 6;
    state.driveFromCurrent = c.driveFromCurrent;
    const TrappedRun trapped = run(c.failing);
    EXPECT_EQ(ran, c.ran);
    EXPECT_FALSE(trapped.failure);
    EXPECT_EQ(trapped.trappedCodes,
              raised ? std::vector<int16_t>{c.failing.code} : std::vector<int16_t>{});
  }
}

TEST_F(RunStepsTest, AnErrorInsideTheTrapStopsThem) {
  settings.alertColor = 45;  // no console colour: the trap's own colour change fails
  const TrappedRun trapped = run({RunStep::kWalk, errc::kNotReady});
  EXPECT_EQ(ran, (std::vector<RunStep>{RunStep::kStartUp, RunStep::kWalk}));
  ASSERT_TRUE(trapped.failure);
  EXPECT_EQ(trapped.failure->errorCode, errc::kInvalidArgument);
  EXPECT_EQ(trapped.failure->trappedCode, errc::kNotReady);
  EXPECT_EQ(trapped.trappedCodes, std::vector<int16_t>{errc::kNotReady});
}

// --- The trap's messages ------------------------------------------------------------------------

TEST_F(ErrorTrapTest, NotReadyDriveWritesItsMessageInBothWindows) {
  struct Case {
    int16_t code;
    bool driveFromCurrent;
    RunStep resume;
  };
  const Case cases[] = {
      {errc::kNotReady, false, RunStep::kNextDriveStep},
      {errc::kReadError, false, RunStep::kNextDriveStep},
      {errc::kNotReady, true, RunStep::kScaleStep},
      {errc::kReadError, true, RunStep::kScaleStep},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "code " << c.code << " current " << c.driveFromCurrent);
    test::ConsoleRig fresh;
    state.drive = "A:";
    state.barRow = 17;
    state.tableRow = 7;
    state.driveFromCurrent = c.driveFromCurrent;

    EXPECT_EQ(errorTrap(c.code, state, settings, fresh.console), c.resume);

    const std::string message = "Disk in A: Drive is Not Ready or Disk I/O Error";
    ASSERT_EQ(message.size(), 47u);
    EXPECT_EQ(test::textAt(fresh.video, 17, 20, 47), message);
    EXPECT_EQ(test::textAt(fresh.video, 8, 3, 47), message);
    EXPECT_EQ(test::textAt(fresh.video, 17, 19, 1), " ");
    EXPECT_EQ(fresh.video.at(17, 20).attribute, MAKEATTR(31, 0));
    EXPECT_EQ(state.tableRow, 8);
    EXPECT_EQ(state.barRow, 17);
    // Each write ended its line; no "Undefined Error" follows.
    EXPECT_EQ(fresh.console.CURSORROW(), 9);
    EXPECT_EQ(test::textAt(fresh.video, 9, 1, 15), std::string(15, ' '));
  }
}

TEST_F(ErrorTrapTest, NotReadyBeforeAnyDriveWasChosenNamesNoLetter) {
  // A "P" entry naming a drive that does not answer, while the control file is looked for.
  state.barRow = 0;
  state.tableRow = 0;
  state.drive.clear();

  EXPECT_EQ(errorTrap(errc::kNotReady, state, settings, console), RunStep::kNextDriveStep);

  const std::string message = "Disk in : Drive is Not Ready or Disk I/O Error";
  EXPECT_EQ(test::textAt(video, 15, 20, 46), message);
  EXPECT_EQ(test::textAt(video, 1, 3, 46), message);
  EXPECT_EQ(state.tableRow, 1);
}

TEST_F(ErrorTrapTest, OtherCodesAreUndefinedErrorsAtTheCursor) {
  // Unknown media on a drive goes to the scale step, not to the next drive.
  state.drive = "C:";
  console.MOVECURSOR(16, 1);
  EXPECT_EQ(errorTrap(errc::kUnknownMedia, state, settings, console), RunStep::kScaleStep);
  EXPECT_EQ(row(16), "Undefined Error              72");
  EXPECT_EQ(row(17), "");
  EXPECT_EQ(state.tableRow, 6);
  EXPECT_EQ(console.foreground(), 31) << "the colours the scale row is written in";
}

TEST_F(ErrorTrapTest, OnTheLastTwoRowsNothingEndsALineAndTextStopsAtColumn80) {
  // The finished screen above must not move: each row holds its own number.
  for (int r = 1; r <= 25; ++r) {
    console.MOVECURSOR(r, 1);
    console.writeText("row " + std::to_string(r));
  }
  struct Case {
    int16_t code;
    int row, column;
    const char* text;  // from the column
  };
  const Case kCases[] = {
      // After a drive the legend leaves the cursor at (24, 1).
      {errc::kUnknownMedia, 24, 1, "Undefined Error              72 "},
      {errc::kDivisionByZero, 25, 1, "Undefined Error              11 "},
      // No fit test, no print zone past column 57: the text is cut at column 80.
      {errc::kUnknownMedia, 24, 70, "Undefined E"},
      {errc::kUnknownMedia, 25, 60, "Undefined Error 72 "},
      // The three lines of code 5 follow each other on the row, cut at column 80.
      {errc::kInvalidArgument, 24, 1,
       "Invalid Statement in Enviroment VariableOR Invalid Statement in SPACETAB.CTLOR D"},
  };
  for (const Case& c : kCases) {
    console.MOVECURSOR(c.row, c.column);
    console.writeText(std::string(size_t(81 - c.column), ' '));
    console.MOVECURSOR(c.row, c.column);
    EXPECT_EQ(errorTrap(c.code, state, settings, console), RunStep::kScaleStep);
    const std::string text = c.text;
    EXPECT_EQ(test::textAt(video, c.row, c.column, int(text.size())), text) << c.code;
    EXPECT_EQ(console.screenRow(), c.row) << c.code;
    for (int r = 1; r <= 23; ++r)
      EXPECT_EQ(row(r), "row " + std::to_string(r)) << "scrolled after " << c.code;
  }
}

TEST_F(ErrorTrapTest, AMessageReachingRow24FromRow23DoesNotScroll) {
  // Code 5's lines from row 22: the third lands on row 24, the Undefined Error line after it.
  console.MOVECURSOR(1, 1);
  console.writeText("top");
  console.MOVECURSOR(22, 1);
  errorTrap(errc::kInvalidArgument, state, settings, console);
  EXPECT_EQ(row(1), "top");
  EXPECT_EQ(row(22), "Invalid Statement in Enviroment Variable");
  EXPECT_EQ(row(23), "OR Invalid Statement in SPACETAB.CTL");
  EXPECT_EQ(row(24), "OR Disk with SPACETAB.CTL Missing?Undefined Error        5");
}

TEST_F(ErrorTrapTest, TheDriveLetterIsShownAsItsGlyph) {
  // A command tail of a form feed names drive 12; its letter must not clear the screen.
  console.MOVECURSOR(1, 1);
  console.writeText("top");
  state.drive = "\x0C:";
  errorTrap(errc::kNotReady, state, settings, console);
  EXPECT_EQ(row(1), "top");
  EXPECT_EQ(test::textAt(video, 15, 20, 10), "Disk in \xE2\x99\x80:");
}

TEST_F(ErrorTrapTest, AnErrorInsideTheTrapIsNotTrappedAgain) {
  // A control file's WA of 45 passes the defaults but is no console colour.
  settings.alertColor = 45;
  try {
    errorTrap(errc::kNotReady, state, settings, console);
    ADD_FAILURE() << "no TrapFailure";
  } catch (const TrapFailure& failure) {
    EXPECT_EQ(failure.errorCode, errc::kInvalidArgument);
    EXPECT_EQ(failure.trappedCode, errc::kNotReady);
    EXPECT_STREQ(failure.what(), "run-time error 5 in the error trap (handling error 71)");
  }
  EXPECT_EQ(bell.beeps(), 0);
  EXPECT_EQ(row(15), "");
}

TEST_F(ErrorTrapTest, AMessageThatCannotBePlacedStopsTheRun) {
  // A not-ready drive whose table row would lie below the screen.
  state.drive = "K:";
  state.tableRow = 25;
  EXPECT_THROW(errorTrap(errc::kNotReady, state, settings, console), TrapFailure);
}

}  // namespace
}  // namespace spt
