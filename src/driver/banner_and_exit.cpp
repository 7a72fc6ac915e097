// The banner on row 25 and the exit: exit code, cursor, clock off, the user's colours, the exit
// effect, the process status. Writes only through the console, the screen kit and the Platform's
// display.
#include <cstdint>
#include <string>

#include "console/number_format.h"
#include "driver/exit_status.h"
#include "driver/run.h"
#include "driver/texts.h"
#include "platform/screen_layout.h"
#include "screen/effects.h"

namespace spt {
namespace {

constexpr int kBannerPasses = 31;

}  // namespace

int16_t exitCodeFor(double freeBytes) noexcept {
  constexpr int16_t kLowest = kLeastFreeSpaceStatus;
  constexpr int16_t kHighest = kMostFreeSpaceStatus;
  const double bytes = roundHalfToEven(freeBytes);
  if (!(bytes >= 0)) return kLowest;  // negative or not a number: nothing free
  if (bytes >= (kHighest + 1) * 1000.0) return kHighest;
  const auto code = int16_t(static_cast<int64_t>(bytes) / 1000);
  return code < kLowest ? kLowest : code;
}

void Run::runBanner() {
  std::string banner(texts::kBannerText);
  int16_t stepCounter = kBannerPasses + 1;
  std::string lastKey;
  console_.SETCOLORS(settings_.alertColor);
  platform_.display.bannerRunning(true);
  while (lastKey.empty() && stepCounter != 1) {
    --stepCounter;
    lastKey = console_.POLLKEY();
    ROTATELEFT(banner);
    console_.MOVECURSOR(layout::kBannerRow, layout::kBannerColumn);
    console_.PRINTITEMS({{banner, Separator::kSemicolon}});
    dos_.WAITTICKS(uint16_t(settings_.delayTicks));
  }
  platform_.display.bannerRunning(false);
}

RunResult Run::finish() {
  // None of these steps can raise: the position is on the screen and the saved colours are the
  // console's own.
  const int16_t exitCode = exitCodeFor(report_.lastFigures().freeBytes);
  console_.MOVECURSOR(layout::kExitCursorRow, layout::kExitCursorColumn);
  clock_.CLOCKSWITCH(0);
  console_.SETCOLORS(state_.savedForeground, state_.savedBackground);
  platform_.display.keepFinalScreen();
  runExitEffect(settings_.exitEffect, platform_.video, platform_.ticks, state_.textAttribute);
  dos_.SETEXITCODE(exitCode);
  platform_.display.close();
  return {dos_.exitStatus(), ""};
}

}  // namespace spt
