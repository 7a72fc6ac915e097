// Small text helpers of the platform's readers (the simulated PC's profile, the drive map, the
// host's probe files) and of the text shown outside the screen.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace spt {

/// s without the characters of set at either end.
constexpr std::string_view trimmed(std::string_view s, std::string_view set) noexcept {
  const size_t first = s.find_first_not_of(set);
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(set) - first + 1);
}

/// The letters of hexadecimal digits.
enum class HexCase { kUpper, kLower };
/// Appends the byte's two hexadecimal digits.
void appendHex(std::string& out, uint8_t byte, HexCase letters = HexCase::kUpper);

/// Whether text leaving the program outside the screen must be ASCII (a locale whose character
/// set is not UTF-8): escapeControls then writes every byte above 0x7F as \xNN. Set once at
/// start, before any other thread; false until then.
void setAsciiText(bool ascii) noexcept;
bool asciiText() noexcept;
/// The ellipsis of a shortened name: "…", or "..." where text must be ASCII.
std::string_view ellipsis() noexcept;

/// What escapeControls does with a backslash.
enum class Backslash {
  kDoubled,  ///< written as \\, so that an escaped text reads back to one name
  kKept,     ///< left as it is: for a line that may already hold escaped names
};

/// The text with every control character (C0, DEL, the code points U+0080 to U+009F), every
/// bidirectional control (U+202A to U+202E, U+2066 to U+2069) and every byte outside valid UTF-8
/// as \xNN (upper-case hex), one per byte; a backslash as \\ unless kept; printable ASCII and
/// valid UTF-8 of other characters stay as they are. For text that leaves the program outside
/// the screen, so that nothing in it can act on a terminal or turn the text around. With the
/// backslash kept it changes nothing in a text it has escaped before.
std::string escapeControls(std::string_view text, Backslash backslash = Backslash::kDoubled);

}  // namespace spt
