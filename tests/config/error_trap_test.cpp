// The error trap: the fix-ups of barRow and alertColor, the three lines of code 5, the not-ready
// message at its two places, "Undefined Error" with the code in the next print zone, the resume
// points, and an error inside the trap itself.
#include "config/error_trap.h"

#include <gtest/gtest.h>

#include "platform/run_time_error.h"
#include "platform/sim/test_doubles.h"
#include "screen/attributes.h"
#include "support/screen_text.h"

namespace spt {
namespace {

class ErrorTrapTest : public ::testing::Test {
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

  VideoMemory video;
  sim::ScriptedKeyboard keyboard;
  sim::CountingBell bell;
  TextConsole console{video, keyboard, bell, false};
  Settings settings;
  ProgramState state;
};

TEST_F(ErrorTrapTest, InvalidArgumentBeforeTheReportWritesItsLinesAtTheTop) {
  // An error during start-up: nothing has set barRow or alertColor yet.
  settings.alertColor = 0;
  state.barRow = 0;
  state.tableRow = 0;
  console.SETCOLORS(7, 1);

  EXPECT_EQ(errorTrap(errc::kInvalidArgument, state, settings, console), ResumePoint::kScaleStep);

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

TEST_F(ErrorTrapTest, NotReadyDriveWritesItsMessageInBothWindows) {
  struct Case {
    int16_t code;
    bool driveFromCurrent;
    ResumePoint resume;
  };
  const Case cases[] = {
      {errc::kNotReady, false, ResumePoint::kNextDriveStep},
      {errc::kReadError, false, ResumePoint::kNextDriveStep},
      {errc::kNotReady, true, ResumePoint::kScaleStep},
      {errc::kReadError, true, ResumePoint::kScaleStep},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "code " << c.code << " current " << c.driveFromCurrent);
    VideoMemory fresh;
    TextConsole screen{fresh, keyboard, bell, false};
    state.drive = "A:";
    state.barRow = 17;
    state.tableRow = 7;
    state.driveFromCurrent = c.driveFromCurrent;

    EXPECT_EQ(errorTrap(c.code, state, settings, screen), c.resume);

    const std::string message = "Disk in A: Drive is Not Ready or Disk I/O Error";
    ASSERT_EQ(message.size(), 47u);
    EXPECT_EQ(test::textAt(fresh, 17, 20, 47), message);
    EXPECT_EQ(test::textAt(fresh, 8, 3, 47), message);
    EXPECT_EQ(test::textAt(fresh, 17, 19, 1), " ");
    EXPECT_EQ(fresh.at(17, 20).attribute, MAKEATTR(31, 0));
    EXPECT_EQ(state.tableRow, 8);
    EXPECT_EQ(state.barRow, 17);
    // Each write ended its line; no "Undefined Error" follows.
    EXPECT_EQ(screen.CURSORROW(), 9);
    EXPECT_EQ(test::textAt(fresh, 9, 1, 15), std::string(15, ' '));
  }
}

TEST_F(ErrorTrapTest, NotReadyBeforeAnyDriveWasChosenNamesNoLetter) {
  // A "P" entry naming a drive that does not answer, while the control file is looked for.
  state.barRow = 0;
  state.tableRow = 0;
  state.drive.clear();

  EXPECT_EQ(errorTrap(errc::kNotReady, state, settings, console), ResumePoint::kNextDriveStep);

  const std::string message = "Disk in : Drive is Not Ready or Disk I/O Error";
  EXPECT_EQ(test::textAt(video, 15, 20, 46), message);
  EXPECT_EQ(test::textAt(video, 1, 3, 46), message);
  EXPECT_EQ(state.tableRow, 1);
}

TEST_F(ErrorTrapTest, OtherCodesAreUndefinedErrorsAtTheCursor) {
  // Unknown media on a drive goes to the scale step, not to the next drive.
  state.drive = "C:";
  console.MOVECURSOR(16, 1);
  EXPECT_EQ(errorTrap(errc::kUnknownMedia, state, settings, console), ResumePoint::kScaleStep);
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
    EXPECT_EQ(errorTrap(c.code, state, settings, console), ResumePoint::kScaleStep);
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
