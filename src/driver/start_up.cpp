// Start-up after the error trap is in place: the current drive and directory, the configuration,
// the screen in the configured colours, the clock set up, the weekday, the choice of drive, the
// help screen. Writes only through the console and the screen kit.
#include <algorithm>
#include <string>

#include "driver/run.h"
#include "driver/texts.h"
#include "platform/screen_layout.h"
#include "screen/attributes.h"
#include "screen/effects.h"

namespace spt {
namespace {

constexpr int kDirectoryRoom = 64;  // GETDIR fills a text of this many characters
constexpr int kClockInterval = 9;   // the clock is redrawn every this many ticks
constexpr ClockSpec clockAt(int attribute) {
  return ClockSpec{kClockInterval, layout::kClockRow, layout::kClockColumn, attribute};
}

bool asksForHelp(std::string_view tail) {
  const std::string_view firstTwo = tail.substr(0, 2);
  return firstTwo == "/H" || firstTwo == "/?";
}

}  // namespace

void Run::startUp() {
  recordCurrentDriveAndDirectory();
  locateControlFile(configuration_);
  setUpScreenAndClock();
  lookUpWeekday();
  chooseDrive();
  if (asksForHelp(tail_)) showHelpScreen();
  clock_.CLOCKSWITCH(1);
}

void Run::recordCurrentDriveAndDirectory() {
  state_.currentDir.assign(kDirectoryRoom, ' ');
  state_.currentDrive = "x:";
  dos_.GETDRIVE(state_.currentDrive);
  int16_t errorFlag = 0;
  dos_.GETDIR(state_.currentDrive, state_.currentDir, state_.currentDirLength, errorFlag);
}

void Run::setUpScreenAndClock() {
  console_.SETCOLORS(settings_.textColor, settings_.backgroundColor);
  console_.CLEARSCREEN();
  clock_.CLOCKSWITCH(0);
  state_.textAttribute = MAKEATTR(settings_.textColor, settings_.backgroundColor);
  clock_.CLOCKSETUP(clockAt(state_.textAttribute));
}

void Run::lookUpWeekday() {
  int16_t start = 1;
  int16_t length = 0;
  FINDFIELD(texts::kWeekdayList, ",", dos_.WEEKDAY(), start, length);
  const auto from = size_t(start > 0 ? start - 1 : 0);
  state_.weekdayName = std::string(texts::kWeekdayList.substr(
      std::min(from, texts::kWeekdayList.size()), size_t(length > 0 ? length : 0)));
}

void Run::chooseDrive() {
  if (!tail_.empty()) {
    state_.singleDrive = true;
    state_.drive = tail_.substr(0, 2);
  } else if (!state_.multiDrive) {
    state_.singleDrive = true;
    useCurrentDrive();
    writeAt(layout::kUsageHintRow, layout::kUsageHintColumn, texts::kUsageLine);
    dos_.WAITTICKS(uint16_t(settings_.delayTicks));
  } else {
    state_.drive = settings_.firstDrive;
  }
}

void Run::showHelpScreen() {
  // From (1, 1), where the second clear left the cursor; every line ends its line.
  console_.PRINTITEMS({texts::kUsageLine});
  console_.PRINTITEMS({});
  console_.PRINTITEMS({texts::kAuthorName});
  console_.PRINTITEMS({{texts::kPostalAddress, Separator::kSemicolon}, {texts::kAuthorCountry}});
  console_.PRINTITEMS({});
  console_.PRINTITEMS({texts::kHelpCommandForms});
  console_.PRINTITEMS({});
  console_.PRINTITEMS({texts::kHelpControlFile});
  console_.PRINTITEMS({});
  console_.PRINTITEMS({texts::kHelpEnd});
  waitForAnyKey();
  useCurrentDrive();
  WIPE(platform_.video, platform_.ticks, state_.textAttribute);
}

void Run::waitForAnyKey() {
  while (console_.POLLKEY().empty()) {
    // Input that has ended for good (no terminal, a closed pipe) can bring no key: go on as if
    // one had come, rather than wait for ever.
    if (!console_.waitForKey()) return;
  }
}

void Run::useCurrentDrive() {
  std::string letter = "x";
  dos_.GETDRIVE(letter);
  state_.drive = letter;
  state_.driveFromCurrent = true;
}

}  // namespace spt
