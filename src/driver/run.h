// One run of the program and everything it owns for the whole run. The steps are split by
// concept: program.cpp (the steps under the error trap), start_up.cpp (start-up, the command
// tail, the help screen), composition.cpp (the main screen), banner_and_exit.cpp (the banner and
// the exit). The order of the steps and where an error resumes are report/error_trap.h's.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "config/environment.h"
#include "config/program_state.h"
#include "config/settings.h"
#include "console/text_console.h"
#include "driver/program.h"
#include "platform/bios_probes.h"
#include "platform/dos_services.h"
#include "platform/platform.h"
#include "platform/run_time_error.h"
#include "report/drive_report.h"
#include "report/error_trap.h"
#include "screen/clock.h"

namespace spt {

/// The exit code for the last drive's free bytes: rounded (halves to even), divided by 1000 with
/// the remainder dropped, kept within 1..255 however large the figure.
int16_t exitCodeFor(double freeBytes) noexcept;

class Run {
 public:
  Run(Platform& platform, std::string_view commandTail);
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;

  RunResult execute();

 private:
  /// One step of the run; runUnderTrap calls them in their order.
  void runStep(RunStep step);
  RunResult stopInTrap(const TrapFailure& failure);

  // start_up.cpp
  void startUp();
  void recordCurrentDriveAndDirectory();
  void setUpScreenAndClock();
  void lookUpWeekday();
  void chooseDrive();
  void showHelpScreen();
  void waitForAnyKey();
  void useCurrentDrive();

  // composition.cpp
  void compose();
  void writeDateLine();
  void writeTitleStrip();

  // banner_and_exit.cpp
  void runBanner();
  /// The exit steps after the banner; the run's result.
  RunResult finish();

  /// MOVECURSOR row, column, then the text as one item ending its line.
  void writeAt(int row, int column, std::string_view text);

  Platform& platform_;
  const std::string tail_;
  Settings settings_;
  ProgramState state_;
  TextConsole console_;
  DosServices dos_;
  BiosProbes bios_;
  Clock clock_;
  /// Kept for the whole run: the control file stays open until the program ends.
  ConfigurationContext configuration_;
  DriveReport report_;
};

}  // namespace spt
