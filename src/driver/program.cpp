// The run's steps under the error trap: every run-time error from the installation of the trap
// on is caught once by runUnderTrap, handed to the trap, and the run goes on where the trap's
// resume model says, abandoning whatever was running.
#include "driver/program.h"

#include "driver/command_line.h"
#include "driver/run.h"
#include "platform/screen_layout.h"
#include "screen/fast_print.h"

namespace spt {

Run::Run(Platform& platform, std::string_view commandTail)
    : platform_(platform),
      tail_(programTail(commandTail)),
      console_(platform.video, platform.keyboard, platform.bell, platform.machine.videoMode() == 7),
      dos_(platform.machine, platform.ticks, platform.files),
      bios_(platform.machine),
      clock_(platform.video, platform.ticks),
      configuration_{settings_, state_, console_, dos_, platform.files, platform.environment},
      report_(console_, platform.video, dos_, settings_, state_) {}

RunResult Run::execute() {
  console_.CLEARSCREEN();
  int foreground = 0;
  int background = 0;
  GETCOLOR(console_, foreground, background);
  state_.savedForeground = int16_t(foreground);
  state_.savedBackground = int16_t(background);

  // The error trap is in place from here on.
  const TrappedRun run = runUnderTrap(
      RunStep::kStartUp, [this](RunStep step) { runStep(step); }, state_, settings_, console_);
  if (run.failure) return stopInTrap(*run.failure);
  return finish();
}

void Run::runStep(RunStep step) {
  switch (step) {
    case RunStep::kStartUp:
      startUp();
      compose();
      break;
    case RunStep::kWalk:
    case RunStep::kNextDriveStep:
      report_.walk(step);
      break;
    case RunStep::kScaleStep:
      report_.writeScaleRow();
      break;
    case RunStep::kBanner:
      runBanner();
      break;
    case RunStep::kExit:
      break;
  }
}

RunResult Run::stopInTrap(const TrapFailure& failure) {
  clock_.CLOCKSWITCH(0);
  console_.MOVECURSOR(layout::kExitCursorRow, layout::kExitCursorColumn);
  platform_.display.keepFinalScreen();
  platform_.display.close();
  return {kTrapFailureStatus, std::string("spt: stopped: ") + failure.what()};
}

RunResult runProgram(Platform& platform, std::string_view commandTail) {
  try {
    Run run(platform, commandTail);
    return run.execute();
  } catch (...) {
    // Whatever escapes the run (it owns the clock, which is stopped by now) leaves the terminal
    // as it was found.
    platform.display.close();
    throw;
  }
}

}  // namespace spt
