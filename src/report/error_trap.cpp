// The error trap's messages and resume points.
#include "report/error_trap.h"

#include <string>

#include "config/control_file.h"
#include "platform/run_time_error.h"
#include "report/layout.h"

namespace spt {

TrapFailure::TrapFailure(int16_t code, int16_t trapped)
    : std::runtime_error("run-time error " + std::to_string(code) + " in the error trap" +
                         " (handling error " + std::to_string(trapped) + ")"),
      errorCode(code),
      trappedCode(trapped) {}

namespace {

RunStep handle(int16_t errorCode, ProgramState& state, Settings& settings, TextConsole& console) {
  if (state.barRow == 0) state.barRow = layout::kFirstBarRow;
  if (settings.alertColor == 0) settings.alertColor = settingDefault(&Settings::alertColor);
  console.SETCOLORS(settings.alertColor);
  console.BEEP();

  if (errorCode == errc::kNotReady || errorCode == errc::kReadError) {
    std::string message = "Disk in ";
    message += state.drive.substr(0, 1);
    message += ": Drive is Not Ready or Disk I/O Error";
    console.MOVECURSOR(state.barRow, layout::kTrapBarColumn);
    console.PRINTITEMS({std::string_view(message)});
    console.MOVECURSOR(state.tableRow + 1, layout::kTrapTableColumn);
    console.PRINTITEMS({std::string_view(message)});
    state.tableRow += 1;
    return state.driveFromCurrent ? RunStep::kScaleStep : RunStep::kNextDriveStep;
  }
  if (errorCode == errc::kInvalidArgument) {
    console.PRINTITEMS({"Invalid Statement in Enviroment Variable"});
    console.PRINTITEMS({{"OR Invalid Statement in ", Separator::kSemicolon}, {kControlFileName}});
    console.PRINTITEMS({{"OR Disk with ", Separator::kSemicolon},
                        {kControlFileName, Separator::kSemicolon},
                        {" Missing?"}});
  }
  console.PRINTITEMS({{"Undefined Error", Separator::kComma}, {int32_t(errorCode)}});
  return RunStep::kScaleStep;
}

}  // namespace

RunStep errorTrap(int16_t errorCode, ProgramState& state, Settings& settings,
                  TextConsole& console) {
  try {
    return handle(errorCode, state, settings, console);
  } catch (const RunTimeError& inner) {
    throw TrapFailure(inner.errorCode, errorCode);
  }
}

}  // namespace spt
