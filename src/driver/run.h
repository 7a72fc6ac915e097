// One run of the program and everything it owns for the whole run. The steps are split by
// concept: program.cpp (the run loop and where the error trap resumes), start_up.cpp (start-up,
// the command tail, the help screen), composition.cpp (the main screen, the banner, the exit).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "config/environment.h"
#include "config/error_trap.h"
#include "config/program_state.h"
#include "config/settings.h"
#include "console/text_console.h"
#include "driver/program.h"
#include "platform/bios_probes.h"
#include "platform/dos_services.h"
#include "platform/platform.h"
#include "platform/run_time_error.h"
#include "report/drive_report.h"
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
  /// The parts of the main flow in their order. A run-time error abandons the part running and
  /// the run goes on at a later entry (or, for the walk, at the step to the next drive).
  enum class Stage { kStartUp, kDriveWalk, kScaleStep, kBanner, kExit };

  void runFrom(Stage entry);
  /// Where the run goes on after the trap has handled an error raised in stage_.
  Stage resumeAfter(ResumePoint resume) const;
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
  /// A window of the drive report (the bars' or the table's): left column 2, the border style
  /// and colours of the settings.
  void drawReportWindow(int top, int bottom, int right, int16_t titleColor, std::string title);
  void writeTitleStrip();
  void runBanner();
  RunResult exit();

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
  Stage stage_ = Stage::kStartUp;
};

}  // namespace spt
