// The main screen in its fixed order, the banner on row 25 and the exit: exit code, cursor, clock
// off, the user's colours, the exit effect, the process status. Writes only through the console,
// the screen kit and the Platform's display.
#include <algorithm>
#include <string>
#include <utility>

#include "console/number_format.h"
#include "driver/run.h"
#include "driver/texts.h"
#include "screen/effects.h"
#include "screen/window.h"
#include "sysinfo/system_panel.h"

namespace spt {
namespace {

constexpr int kBannerPasses = 31;
constexpr int kMonthNameRoom = 9;  // MONTHNAME fills a text of this many characters

// count characters of text from pos (0-based), or fewer where text ends.
std::string piece(const std::string& text, size_t pos, size_t count) {
  return pos < text.size() ? text.substr(pos, count) : std::string();
}

std::string lastCharacters(const std::string& text, size_t count) {
  return text.size() > count ? text.substr(text.size() - count) : text;
}

}  // namespace

void Run::writeAt(int row, int column, std::string_view text) {
  console_.MOVECURSOR(row, column);
  console_.PRINTITEMS({text});
}

void Run::compose() {
  writeAt(2, 2, texts::kDistributionNotice);
  writeDateLine();
  // The bars' window, titled with the author.
  drawReportWindow(15, state_.singleDrive ? 18 : state_.driveCount + 16, 79, settings_.textColor,
                   std::string(" Spacetab by ") + std::string(texts::kAuthorName) + ", " +
                       std::string(texts::kAuthorCountry));
  // The directory's names come from the file system: shown as glyphs, never acting.
  console_.MOVECURSOR(15, 18);
  console_.PRINTITEMS({glyphItem(
      state_.currentDrive +
      piece(state_.currentDir, 0, size_t(std::max<int16_t>(state_.currentDirLength, 0))))});
  writeTitleStrip();
  drawSystemPanel(console_, platform_.video, dos_, bios_, settings_);
  state_.barRow = 15;
  state_.tableRow = 6;
  // The table's window, untitled.
  drawReportWindow(5, state_.singleDrive ? 7 : state_.driveCount + 6, 51, settings_.headingColor,
                   "");
  report_.writeHeadings();
}

void Run::writeDateLine() {
  console_.MOVECURSOR(3, 2);
  console_.PRINTITEMS(
      {{"Today is ", Separator::kSemicolon}, {state_.weekdayName, Separator::kSemicolon}});
  const int16_t month = ROUNDINT(PARSENUMBER(piece(dos_.DATETEXT(), 0, 2)));
  std::string monthName(kMonthNameRoom, ' ');
  int16_t length = 0;
  DosServices::MONTHNAME(monthName, length, month);
  // The day and the year each from a fresh look at the date.
  const std::string rest = monthName.substr(0, size_t(length)) + " " +
                           piece(dos_.DATETEXT(), 3, 2) + ", " + lastCharacters(dos_.DATETEXT(), 4);
  console_.PRINTITEMS({{", ", Separator::kSemicolon}, {rest}});
}

void Run::drawReportWindow(int top, int bottom, int right, int16_t titleColor, std::string title) {
  WindowSpec spec;
  spec.top = top;
  spec.left = 2;
  spec.bottom = bottom;
  spec.right = right;
  spec.style = static_cast<BorderStyle>(settings_.borderStyle);
  spec.foreground = settings_.windowColor;
  spec.background = settings_.backgroundColor;
  spec.titleColor = titleColor;
  spec.title = std::move(title);
  WINDOW2(console_, platform_.video, spec);
}

void Run::writeTitleStrip() {
  writeAt(1, 62, texts::kTitle);
  writeAt(2, 60, texts::kVersionLine);
  writeAt(3, 59, texts::kCreditLine);
  writeAt(4, 59, texts::kAcknowledgementLine);
}

void Run::runBanner() {
  std::string banner(texts::kBannerText);
  int16_t stepCounter = kBannerPasses + 1;
  std::string lastKey;
  console_.SETCOLORS(settings_.alertColor);
  while (lastKey.empty() && stepCounter != 1) {
    --stepCounter;
    lastKey = console_.POLLKEY();
    ROTATELEFT(banner);
    console_.MOVECURSOR(25, 10);
    console_.PRINTITEMS({{banner, Separator::kSemicolon}});
    dos_.WAITTICKS(uint16_t(settings_.delayTicks));
  }
}

RunResult Run::exit() {
  // None of these steps can raise: the position is on the screen and the saved colours are the
  // console's own.
  const int16_t exitCode = exitCodeFor(report_.lastFigures().freeBytes);
  console_.MOVECURSOR(24, 1);
  clock_.CLOCKSWITCH(0);
  console_.SETCOLORS(state_.savedForeground, state_.savedBackground);
  platform_.display.keepFinalScreen();
  runExitEffect(settings_.exitEffect, platform_.video, platform_.ticks, state_.textAttribute);
  dos_.SETEXITCODE(exitCode);
  platform_.display.close();
  return {dos_.exitStatus(), ""};
}

}  // namespace spt
