// Settings defaults and the drive texts' character codes. Each default's test stands alone, so
// their order has no effect on the result.
#include "config/settings.h"

#include "platform/run_time_error.h"

namespace spt {

const SettingKeyword* findSettingKeyword(std::string_view key) noexcept {
  for (const auto& keyword : kSettingKeywords) {
    if (keyword.key == key) return &keyword;
  }
  return nullptr;
}

void applyDefaults(Settings& s) noexcept {
  auto within = [](int16_t value, int low, int high) { return value >= low && value <= high; };
  if (!within(s.freeChar, 1, 254)) s.freeChar = 219;
  if (!within(s.usedChar, 1, 254)) s.usedChar = 178;
  if (s.alertColor < 1) s.alertColor = 31;
  if (s.textColor < 1) s.textColor = 7;
  if (s.backgroundColor < 0) s.backgroundColor = 0;
  if (s.headingColor < 1) s.headingColor = 15;
  if (!within(s.borderStyle, 0, 5)) s.borderStyle = 1;
  if (!within(s.windowColor, 1, 15)) s.windowColor = 7;
  if (s.delayTicks < 1) s.delayTicks = 4;
  if (s.excludedDrive.empty()) s.excludedDrive.assign(1, '@');
}

int characterCode(std::string_view text) {
  if (text.empty()) throw RunTimeError(errc::kInvalidArgument);
  return static_cast<unsigned char>(text.front());
}

}  // namespace spt
