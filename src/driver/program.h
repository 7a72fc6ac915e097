// The program's single run: start-up, the command tail, the help screen, the composition of the
// main screen, the drive report, the banner and the exit. Everything it touches comes through the
// Platform; it never reaches the world itself.
#pragma once

#include <string>
#include <string_view>

#include "driver/exit_status.h"
#include "platform/platform.h"

namespace spt {

struct RunResult {
  int exitStatus = 0;
  /// Set when the run stopped because an error was raised inside the error trap: a short report
  /// for standard error. The clock is switched off; the screen is otherwise left as it stood.
  std::string fatalReport;
};

/// Runs the program once on the platform with the DOS-style command tail (the arguments joined
/// with single blanks). The display is closed before it returns, also when it throws.
RunResult runProgram(Platform& platform, std::string_view commandTail);

}  // namespace spt
