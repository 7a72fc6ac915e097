// Settings defaults and the drive texts' character codes. Each default's test stands alone, so
// the table's order has no effect on the result.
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
  for (const SettingKeyword& keyword : kSettingKeywords) {
    if (!keyword.checked) continue;
    if (keyword.number != nullptr) {
      int16_t& value = s.*(keyword.number);
      if (value < keyword.lowest || value > keyword.highest) value = keyword.numberDefault;
    } else if (std::string& text = s.*(keyword.text); text.empty()) {
      text = keyword.textDefault;
    }
  }
}

int characterCode(std::string_view text) {
  if (text.empty()) throw RunTimeError(errc::kInvalidArgument);
  return static_cast<unsigned char>(text.front());
}

}  // namespace spt
