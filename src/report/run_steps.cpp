// The order of the run's steps, where each error resumes, and the one loop that runs the steps
// under the error trap.
#include "platform/run_time_error.h"
#include "report/error_trap.h"

namespace spt {

RunStep nextStep(RunStep step) noexcept {
  switch (step) {
    case RunStep::kStartUp:
      return RunStep::kWalk;
    case RunStep::kWalk:
    case RunStep::kNextDriveStep:
      return RunStep::kScaleStep;
    case RunStep::kScaleStep:
      return RunStep::kBanner;
    case RunStep::kBanner:
    case RunStep::kExit:
      return RunStep::kExit;
  }
  return RunStep::kExit;
}

RunStep resumeAfter(RunStep failed, RunStep trapSays) noexcept {
  switch (failed) {
    case RunStep::kStartUp:
    case RunStep::kWalk:
    case RunStep::kNextDriveStep:
      return trapSays;
    case RunStep::kScaleStep:
    case RunStep::kBanner:
    case RunStep::kExit:
      return nextStep(failed);
  }
  return RunStep::kExit;
}

TrappedRun runUnderTrap(RunStep first, const std::function<void(RunStep)>& runStep,
                        ProgramState& state, Settings& settings, TextConsole& console) {
  TrappedRun run;
  RunStep step = first;
  while (step != RunStep::kExit) {
    try {
      runStep(step);
      step = nextStep(step);
    } catch (const RunTimeError& error) {
      run.trappedCodes.push_back(error.errorCode);
      try {
        step = resumeAfter(step, errorTrap(error.errorCode, state, settings, console));
      } catch (const TrapFailure& failure) {
        run.failure = failure;
        return run;
      }
    }
  }
  return run;
}

}  // namespace spt
