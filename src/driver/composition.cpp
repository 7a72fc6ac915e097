// The main screen in its fixed order: the notice, the date line, the report's bar chart window
// and the current directory, the title strip, the system panel, the report's table window and
// its headings. Writes only through the console and the report.
#include <algorithm>
#include <string>

#include "console/number_format.h"
#include "driver/run.h"
#include "driver/texts.h"
#include "platform/screen_layout.h"
#include "sysinfo/system_panel.h"

namespace spt {
namespace {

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
  writeAt(layout::kNoticeRow, layout::kNoticeColumn, texts::kDistributionNotice);
  writeDateLine();
  report_.drawBarWindow(std::string(" Spacetab by ") + std::string(texts::kAuthorName) + ", " +
                        std::string(texts::kAuthorCountry));
  // The directory's names come from the file system: shown as glyphs, never acting.
  console_.MOVECURSOR(layout::kDirectoryRow, layout::kDirectoryColumn);
  console_.PRINTITEMS({glyphItem(
      state_.currentDrive +
      piece(state_.currentDir, 0, size_t(std::max<int16_t>(state_.currentDirLength, 0))))});
  writeTitleStrip();
  drawSystemPanel(console_, platform_.video, dos_, bios_, settings_);
  report_.drawTableWindow();
  report_.writeHeadings();
}

void Run::writeDateLine() {
  console_.MOVECURSOR(layout::kDateRow, layout::kDateColumn);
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

void Run::writeTitleStrip() {
  writeAt(layout::kTitleRow, layout::kTitleColumn, texts::kTitle);
  writeAt(layout::kVersionRow, layout::kVersionColumn, texts::kVersionLine);
  writeAt(layout::kCreditRow, layout::kCreditColumn, texts::kCreditLine);
  writeAt(layout::kAcknowledgementRow, layout::kAcknowledgementColumn, texts::kAcknowledgementLine);
}

}  // namespace spt
