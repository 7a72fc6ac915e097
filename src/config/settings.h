// Settings: the fifteen options a user can configure, their control-file keywords, defaults and
// valid ranges. Filled once at start-up (control file, then applyDefaults), then only read; the
// one write after that is the error trap's, which gives alertColor its default when an error
// comes before applyDefaults has run.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace spt {

/// Before the control file is read every number is 0 and every text empty.
struct Settings {
  int16_t backgroundColor = 0;  ///< BA: background of the screen, the windows and the clock
  int16_t borderStyle = 0;      ///< BO: border style of the three windows, 0..5
  int16_t windowColor = 0;      ///< CO: window frames; last cell of each free-space bar
  int16_t delayTicks = 0;       ///< DE: ticks after the usage line and between banner steps
  std::string excludedDrive;    ///< EX: the letter the drive scan skips; "@" skips nothing
  int16_t freeChar = 0;         ///< FC: code of the free part of the bars and the legend
  std::string firstDrive;       ///< FI: first drive of the configured range
  int16_t headingColor = 0;     ///< FR: headings, free part of the bars, system panel title
  std::string lastDrive;        ///< LA: last drive of the range
  std::string mouseProbe;       ///< MO: "Y" probes the mouse driver
  int16_t exitEffect = 0;       ///< SC: 1 split, 2 wipe, 3 dissolve, anything else none
  std::string speedProbe;       ///< SP: "Y" runs the processor speed test
  int16_t usedChar = 0;         ///< UC: code of the used part of the bars and the legend
  int16_t textColor = 0;        ///< US: ordinary text; with backgroundColor the clock's colours
  int16_t alertColor = 0;       ///< WA: highlighted figures, messages and the banner
};

/// How a keyword's value is taken from the end of its control-file item, and the range
/// applyDefaults keeps it in.
struct SettingKeyword {
  std::string_view key;         ///< two upper-case letters
  int digits;                   ///< characters a number is read from; 0 for a text
  int16_t Settings::*number;    ///< the field of a number, or nullptr
  std::string Settings::*text;  ///< the field of a text, or nullptr
  bool checked = false;         ///< applyDefaults replaces a value outside the range
  int16_t lowest = 0;           ///< a number's valid range
  int16_t highest = 0;
  int16_t numberDefault = 0;
  std::string_view textDefault;  ///< for an empty text
};

/// The upper end of a range that only its lower end limits.
inline constexpr int16_t kNoUpperEnd = INT16_MAX;

/// A number field whose values from lowest to highest are kept, others replaced by fallback.
constexpr SettingKeyword numberSetting(std::string_view key, int digits, int16_t Settings::*field,
                                       int16_t lowest, int16_t highest, int16_t fallback) {
  return {key, digits, field, nullptr, true, lowest, highest, fallback, {}};
}
constexpr SettingKeyword uncheckedNumber(std::string_view key, int digits,
                                         int16_t Settings::*field) {
  return {key, digits, field, nullptr, false, 0, 0, 0, {}};
}
/// A text field; with a fallback, the empty text is replaced by it.
constexpr SettingKeyword textSetting(std::string_view key, std::string Settings::*field,
                                     std::string_view fallback = {}) {
  return {key, 0, nullptr, field, !fallback.empty(), 0, 0, 0, fallback};
}

// clang-format off
inline constexpr std::array<SettingKeyword, 15> kSettingKeywords = {{
    numberSetting("BA", 2, &Settings::backgroundColor, 0, kNoUpperEnd, 0),
    numberSetting("BO", 1, &Settings::borderStyle, 0, 5, 1),
    numberSetting("CO", 2, &Settings::windowColor, 1, 15, 7),
    numberSetting("DE", 2, &Settings::delayTicks, 1, kNoUpperEnd, 4),
    textSetting("EX", &Settings::excludedDrive, "@"),
    numberSetting("FC", 3, &Settings::freeChar, 1, 254, 219),
    textSetting("FI", &Settings::firstDrive),
    numberSetting("FR", 2, &Settings::headingColor, 1, kNoUpperEnd, 15),
    textSetting("LA", &Settings::lastDrive),
    textSetting("MO", &Settings::mouseProbe),
    uncheckedNumber("SC", 1, &Settings::exitEffect),
    textSetting("SP", &Settings::speedProbe),
    numberSetting("UC", 3, &Settings::usedChar, 1, 254, 178),
    numberSetting("US", 2, &Settings::textColor, 1, kNoUpperEnd, 7),
    numberSetting("WA", 2, &Settings::alertColor, 1, kNoUpperEnd, 31),
}};
// clang-format on

/// The default of a number field (0 for one that is not checked).
constexpr int16_t settingDefault(int16_t Settings::*field) {
  for (const SettingKeyword& keyword : kSettingKeywords) {
    if (keyword.number == field) return keyword.numberDefault;
  }
  return 0;
}

/// The keyword entry for an upper-case two-letter key, or nullptr.
const SettingKeyword* findSettingKeyword(std::string_view key) noexcept;

/// Replaces every value outside its valid range in kSettingKeywords by its default, comparing as
/// signed 16-bit numbers. Only the lower end is checked for the colours other than windowColor
/// and for delayTicks; firstDrive, lastDrive, the probes and exitEffect are not checked.
void applyDefaults(Settings& settings) noexcept;

/// The character code of a drive text's first character (firstDrive, lastDrive, excludedDrive,
/// the drive being examined). The empty text has none: raises RunTimeError 5.
int characterCode(std::string_view text);

}  // namespace spt
