// The error trap's messages and resume points.
#include "report/error_trap.h"

#include <string>

#include "config/control_file.h"
#include "platform/run_time_error.h"
#include "platform/screen_layout.h"

namespace spt {

TrapFailure::TrapFailure(int16_t code, int16_t trapped)
    : std::runtime_error("run-time error " + std::to_string(code) + " in the error trap" +
                         " (handling error " + std::to_string(trapped) + ")"),
      errorCode(code),
      trappedCode(trapped) {}

namespace {

// The trap may write on rows 24 and 25 below a finished screen: nothing it writes may scroll it.
constexpr auto kHold = TextConsole::LastRows::kHold;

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
    // The drive letter may come from the command line: glyphs.
    console.PRINTITEMS({glyphItem(message)}, kHold);
    console.MOVECURSOR(state.tableRow + 1, layout::kTrapTableColumn);
    console.PRINTITEMS({glyphItem(message)}, kHold);
    state.tableRow += 1;
    return state.driveFromCurrent ? RunStep::kScaleStep : RunStep::kNextDriveStep;
  }
  if (errorCode == errc::kInvalidArgument) {
    console.PRINTITEMS({"Invalid Statement in Enviroment Variable"}, kHold);
    console.PRINTITEMS({{"OR Invalid Statement in ", Separator::kSemicolon}, {kControlFileName}},
                       kHold);
    console.PRINTITEMS({{"OR Disk with ", Separator::kSemicolon},
                        {kControlFileName, Separator::kSemicolon},
                        {" Missing?"}},
                       kHold);
  }
  console.PRINTITEMS({{"Undefined Error", Separator::kComma}, {int32_t(errorCode)}}, kHold);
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
