// The run loop. Every run-time error from the installation of the error trap on is caught here
// once, handed to the trap, and the run goes on at the walk's next-drive step or its scale step,
// abandoning whatever was running. Later stages are never entered twice, so every run ends.
#include "driver/program.h"

#include <cmath>

#include "driver/command_line.h"
#include "driver/run.h"
#include "screen/fast_print.h"

namespace spt {

int16_t exitCodeFor(double freeBytes) noexcept {
  constexpr int16_t kLowest = 1;
  constexpr int16_t kHighest = 255;
  // To the nearest integer, a half to the even neighbour, whatever the rounding mode.
  double bytes = std::floor(freeBytes);
  const double fraction = freeBytes - bytes;
  if (fraction > 0.5 || (fraction == 0.5 && std::fmod(bytes, 2.0) != 0)) bytes += 1;
  if (!(bytes >= 0)) return kLowest;  // negative or not a number: nothing free
  if (bytes >= (kHighest + 1) * 1000.0) return kHighest;
  const auto code = int16_t(static_cast<int64_t>(bytes) / 1000);
  return code < kLowest ? kLowest : code;
}

Run::Run(Platform& platform, std::string_view commandTail)
    : platform_(platform),
      tail_(programTail(commandTail)),
      console_(platform.video, platform.keyboard, platform.bell, platform.machine.videoMode() == 7),
      dos_(platform.machine, platform.ticks, platform.files),
      bios_(platform.machine),
      clock_(platform.video, platform.ticks),
      configuration_{settings_, state_, console_, dos_, platform.files, platform.environment},
      report_(console_, dos_, settings_, state_) {}

RunResult Run::execute() {
  console_.CLEARSCREEN();
  int foreground = 0;
  int background = 0;
  GETCOLOR(console_, foreground, background);
  state_.savedForeground = int16_t(foreground);
  state_.savedBackground = int16_t(background);

  // The error trap is in place from here on.
  Stage entry = Stage::kStartUp;
  for (;;) {
    try {
      runFrom(entry);
      break;
    } catch (const RunTimeError& error) {
      ResumePoint resume = ResumePoint::kScaleStep;
      try {
        resume = errorTrap(error.errorCode, state_, settings_, console_);
      } catch (const TrapFailure& failure) {
        return stopInTrap(failure);
      }
      entry = resumeAfter(resume);
    }
  }
  return exit();
}

void Run::runFrom(Stage entry) {
  if (entry == Stage::kStartUp) {
    startUp();
    compose();
    stage_ = Stage::kDriveWalk;
    report_.walk(WalkEntry::kLoopTop);
  } else if (entry == Stage::kDriveWalk) {
    stage_ = Stage::kDriveWalk;
    report_.walk(WalkEntry::kNextDriveStep);
  }
  if (entry <= Stage::kScaleStep) {
    stage_ = Stage::kScaleStep;
    report_.writeScaleRow();
  }
  if (entry <= Stage::kBanner) {
    stage_ = Stage::kBanner;
    runBanner();
  }
  stage_ = Stage::kExit;
}

Run::Stage Run::resumeAfter(ResumePoint resume) const {
  switch (stage_) {
    case Stage::kStartUp:
    case Stage::kDriveWalk:
      return resume == ResumePoint::kNextDriveStep ? Stage::kDriveWalk : Stage::kScaleStep;
    case Stage::kScaleStep:
      // A scale step that fails would fail again: the trap's message stands and the banner
      // follows.
      return Stage::kBanner;
    case Stage::kBanner:
    case Stage::kExit:
      return Stage::kExit;
  }
  return Stage::kExit;
}

RunResult Run::stopInTrap(const TrapFailure& failure) {
  clock_.CLOCKSWITCH(0);
  console_.MOVECURSOR(24, 1);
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
