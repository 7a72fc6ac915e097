// The error trap's messages and resume points.
#include "report/error_trap.h"

#include <initializer_list>
#include <string>

#include "config/control_file.h"
#include "console/number_format.h"
#include "platform/run_time_error.h"
#include "report/layout.h"

namespace spt {

TrapFailure::TrapFailure(int16_t code, int16_t trapped)
    : std::runtime_error("run-time error " + std::to_string(code) + " in the error trap" +
                         " (handling error " + std::to_string(trapped) + ")"),
      errorCode(code),
      trappedCode(trapped) {}

namespace {

// From this row on a line end would scroll the finished screen (rows 1-24) up.
constexpr int kFirstScrollingRow = 24;
constexpr int kColumns = 80;

// PRINTITEMS as the trap uses it, its texts shown as glyphs (the drive letter may come from the
// command line). On rows 24 and 25 nothing ends a line, since that would scroll the finished
// screen: neither the fit test, nor the comma, nor the end of the list; and each text is cut at
// column 80 of its row.
void trapWrite(TextConsole& console, std::initializer_list<PrintItem> items) {
  const auto onLastRows = [&] { return console.screenRow() >= kFirstScrollingRow; };
  const auto column = [&] { return console.pendingWrap() ? kColumns + 1 : console.CURSORCOLUMN(); };
  const auto lineEnd = [&] {
    if (!onLastRows()) console.lineEnd();
  };
  const auto write = [&](std::string_view text) {
    if (onLastRows()) text = text.substr(0, size_t(kColumns + 1 - column()));
    console.writeGlyphs(text);
  };
  NumberTextBuffer buffer;
  for (const PrintItem& item : items) {
    std::string text;
    if (const auto* s = std::get_if<std::string>(&item.value)) {
      text = *s;
    } else {
      text = std::string(numberText(std::get<int32_t>(item.value), buffer)) + " ";
    }
    if (int(text.size()) > kColumns - (column() - 1) && column() != 1) lineEnd();
    write(text);
    if (item.separator == Separator::kComma) {
      const int n = column() - 1;
      const int blanks = 14 - n % 14;
      if (n + blanks + 14 > kColumns) {
        lineEnd();
      } else {
        write(std::string(size_t(blanks), ' '));
      }
    } else if (item.separator == Separator::kEnd) {
      lineEnd();
    }
  }
}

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
    trapWrite(console, {message});
    console.MOVECURSOR(state.tableRow + 1, layout::kTrapTableColumn);
    trapWrite(console, {message});
    state.tableRow += 1;
    return state.driveFromCurrent ? RunStep::kScaleStep : RunStep::kNextDriveStep;
  }
  if (errorCode == errc::kInvalidArgument) {
    trapWrite(console, {"Invalid Statement in Enviroment Variable"});
    trapWrite(console, {{"OR Invalid Statement in ", Separator::kSemicolon}, {kControlFileName}});
    trapWrite(console, {{"OR Disk with ", Separator::kSemicolon},
                        {kControlFileName, Separator::kSemicolon},
                        {" Missing?"}});
  }
  trapWrite(console, {{"Undefined Error", Separator::kComma}, {int32_t(errorCode)}});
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
