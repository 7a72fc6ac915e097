// The one error handler and where the run goes on after it. The run is a fixed row of steps;
// every run-time error abandons the step running, the trap writes its message in alertColor and
// beeps, and the run resumes at the walk's step to the next drive or at the scale step, or, when
// those are behind it, at the next step. runUnderTrap is the one place that catches them.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

#include "config/program_state.h"
#include "config/settings.h"
#include "console/text_console.h"

namespace spt {

/// The steps of one run in their order. kNextDriveStep is the walk entered at its step to the
/// next drive: only a resume of the trap starts there.
enum class RunStep {
  kStartUp,        ///< start-up and the composition of the screen up to the headings
  kWalk,           ///< the drive walk from its top
  kNextDriveStep,  ///< the walk from its step to the next drive
  kScaleStep,      ///< the scale row
  kBanner,
  kExit,  ///< the end of the steps; the exit itself cannot fail
};

/// An error raised while the trap itself ran. It is not trapped again: the run stops.
class TrapFailure : public std::runtime_error {
 public:
  TrapFailure(int16_t errorCode, int16_t trappedCode);
  int16_t errorCode;    ///< the error raised inside the trap
  int16_t trappedCode;  ///< the error the trap was handling
};

/// Handles errorCode and says where the walk goes on: kNextDriveStep after a drive that is not
/// ready (unless the drive is the current one), kScaleStep for everything else. Raises
/// TrapFailure when its own writes fail.
RunStep errorTrap(int16_t errorCode, ProgramState& state, Settings& settings, TextConsole& console);

/// The step after `step` when it ends by itself.
RunStep nextStep(RunStep step) noexcept;

/// Where the run goes on after the trap answered `trapSays` for an error raised in `failed`: as
/// the trap says while start-up or the walk ran; after a failing scale row the banner (the scale
/// row would fail again); after the banner the exit. No step from the scale row on is entered
/// twice, so every run ends.
RunStep resumeAfter(RunStep failed, RunStep trapSays) noexcept;

/// How a run of the steps under the trap ended.
struct TrappedRun {
  std::vector<int16_t> trappedCodes;   ///< the errors the trap handled, in order
  std::optional<TrapFailure> failure;  ///< set when an error inside the trap stopped the run
};

/// Runs the steps from `first` to kExit, each by runStep, the trap handling every RunTimeError.
TrappedRun runUnderTrap(RunStep first, const std::function<void(RunStep)>& runStep,
                        ProgramState& state, Settings& settings, TextConsole& console);

}  // namespace spt
