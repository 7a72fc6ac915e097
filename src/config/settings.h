// Settings: the fifteen options a user can configure, their control-file keywords, defaults and
// valid ranges. Filled once at start-up (control file, then applyDefaults), then only read.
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

/// How a keyword's value is taken from the end of its control-file item.
struct SettingKeyword {
  std::string_view key;         ///< two upper-case letters
  int digits;                   ///< characters a number is read from; 0 for a text
  int16_t Settings::*number;    ///< the field of a number, or nullptr
  std::string Settings::*text;  ///< the field of a text, or nullptr
};

// clang-format off
inline constexpr std::array<SettingKeyword, 15> kSettingKeywords = {{
    {"BA", 2, &Settings::backgroundColor, nullptr},
    {"BO", 1, &Settings::borderStyle, nullptr},
    {"CO", 2, &Settings::windowColor, nullptr},
    {"DE", 2, &Settings::delayTicks, nullptr},
    {"EX", 0, nullptr, &Settings::excludedDrive},
    {"FC", 3, &Settings::freeChar, nullptr},
    {"FI", 0, nullptr, &Settings::firstDrive},
    {"FR", 2, &Settings::headingColor, nullptr},
    {"LA", 0, nullptr, &Settings::lastDrive},
    {"MO", 0, nullptr, &Settings::mouseProbe},
    {"SC", 1, &Settings::exitEffect, nullptr},
    {"SP", 0, nullptr, &Settings::speedProbe},
    {"UC", 3, &Settings::usedChar, nullptr},
    {"US", 2, &Settings::textColor, nullptr},
    {"WA", 2, &Settings::alertColor, nullptr},
}};
// clang-format on

/// The keyword entry for an upper-case two-letter key, or nullptr.
const SettingKeyword* findSettingKeyword(std::string_view key) noexcept;

/// Replaces every value outside its valid range by its default, comparing as signed 16-bit
/// numbers. Only the lower end is checked for the colours other than windowColor and for
/// delayTicks; firstDrive, lastDrive, the probes and exitEffect are not checked.
void applyDefaults(Settings& settings) noexcept;

/// The character code of a drive text's first character (firstDrive, lastDrive, excludedDrive,
/// the drive being examined). The empty text has none: raises RunTimeError 5.
int characterCode(std::string_view text);

}  // namespace spt
