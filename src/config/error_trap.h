// The one error handler: writes the message for a run-time error in alertColor, beeps, and says
// where the run goes on. The driver catches every RunTimeError and calls it; it never retries.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string_view>

#include "config/program_state.h"
#include "config/settings.h"
#include "console/text_console.h"

namespace spt {

/// The two steps of the drive walk the run resumes at.
enum class ResumePoint {
  kNextDriveStep,  ///< after a drive that is not ready, in a range not taken from the current drive
  kScaleStep,      ///< everything else
};

/// An error raised while the trap itself ran. It is not trapped again: the run stops.
class TrapFailure : public std::runtime_error {
 public:
  TrapFailure(int16_t errorCode, int16_t trappedCode);
  int16_t errorCode;    ///< the error raised inside the trap
  int16_t trappedCode;  ///< the error the trap was handling
};

inline constexpr std::string_view kControlFileName = "SPACETAB.CTL";

/// Handles errorCode; raises TrapFailure when its own writes fail.
ResumePoint errorTrap(int16_t errorCode, ProgramState& state, Settings& settings,
                      TextConsole& console);

}  // namespace spt
