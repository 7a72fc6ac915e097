// Text shown outside the screen (messages on standard error, the drive listing): strict UTF-8,
// and every control character, bidirectional control and byte that is no valid UTF-8 as \xNN, so
// that nothing in it can act on a terminal.
#include "platform/text.h"

#include <cstdint>

namespace spt {
namespace {

void appendHex(std::string& out, uint8_t byte) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += "\\x";
  out += kHex[byte >> 4];
  out += kHex[byte & 15];
}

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

size_t validUtf8Length(std::string_view s, char32_t& cp) noexcept {
  const auto b0 = uint8_t(s[0]);
  size_t length = 0;
  char32_t min = 0;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2, cp = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3, cp = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (s.size() < length) return 0;
  for (size_t i = 1; i < length; ++i) {
    const auto b = uint8_t(s[i]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return length;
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
    char32_t cp = 0;
    const size_t length = b < 0x80 || gAsciiText ? 0 : validUtf8Length(text, cp);
    if (length == 0 || (cp >= 0x80 && cp <= 0x9F) || isBidiControl(cp)) {
      // A control, a C1 or bidirectional control (each of its bytes), or a byte of no valid
      // sequence.
      const size_t n = length == 0 ? 1 : length;
      for (size_t i = 0; i < n; ++i)
        appendHex(out, uint8_t(text[i]));
      text.remove_prefix(n);
    } else {
      out.append(text.substr(0, length));
      text.remove_prefix(length);
    }
  }
  return out;
}

}  // namespace spt
