// Text shown outside the screen (messages on standard error, the drive listing): strict UTF-8,
// and every control character, bidirectional control and byte that is no valid UTF-8 as \xNN, so
// that nothing in it can act on a terminal.
#include "platform/text.h"

#include <cstdint>

#include "platform/utf8.h"

namespace spt {
namespace {

// The controls that turn the order of the text shown around them: LRE, RLE, PDF, LRO, RLO and
// the isolates LRI, RLI, FSI, PDI.
bool isBidiControl(char32_t cp) {
  return (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069);
}

bool gAsciiText = false;  // set once at start

}  // namespace

void setAsciiText(bool ascii) noexcept {
  gAsciiText = ascii;
}

bool asciiText() noexcept {
  return gAsciiText;
}

std::string_view ellipsis() noexcept {
  return gAsciiText ? "..." : "\xE2\x80\xA6";
}

void appendHex(std::string& out, uint8_t byte, HexCase letters) {
  static constexpr std::string_view kDigits = "0123456789ABCDEF0123456789abcdef";
  const size_t offset = letters == HexCase::kLower ? 16 : 0;
  out += kDigits[offset + (byte >> 4)];
  out += kDigits[offset + (byte & 15)];
}

std::string escapeControls(std::string_view text, Backslash backslash) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const auto b = uint8_t(text[0]);
    if (b >= 0x20 && b < 0x7F) {
      if (b == '\\' && backslash == Backslash::kDoubled) out += '\\';
      out += char(b);
      text.remove_prefix(1);
      continue;
    }
    const utf8::Character c = b < 0x80 || gAsciiText ? utf8::Character{0, 1} : utf8::decode(text);
    const char32_t cp = c.codePoint;
    if (!c.valid || (cp >= 0x80 && cp <= 0x9F) || isBidiControl(cp)) {
      // A control, a C1 or bidirectional control, or a fault: each of its bytes.
      for (size_t i = 0; i < c.length; ++i) {
        out += "\\x";
        appendHex(out, uint8_t(text[i]));
      }
    } else {
      out.append(text.substr(0, c.length));
    }
    text.remove_prefix(c.length);
  }
  return out;
}

}  // namespace spt
