// Code page 437 table. Entry n is the glyph of code n as the PC's character ROM draws it.
#include "platform/cp437.h"

#include <array>
#include <string_view>

namespace spt::cp437 {
namespace {

// clang-format off
constexpr std::array<char32_t, 256> kGlyphs = {
    // 0x00: control codes shown as the PC draws them; 0 is a blank
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
    // 0x20-0x7E: ASCII
    0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2A, 0x2B, 0x2C, 0x2D, 0x2E, 0x2F,
    0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F,
    0x40, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4A, 0x4B, 0x4C, 0x4D, 0x4E, 0x4F,
    0x50, 0x51, 0x52, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5A, 0x5B, 0x5C, 0x5D, 0x5E, 0x5F,
    0x60, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6A, 0x6B, 0x6C, 0x6D, 0x6E, 0x6F,
    0x70, 0x71, 0x72, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7A, 0x7B, 0x7C, 0x7D, 0x7E,
    0x2302,  // 0x7F house
    // 0x80: accented letters and currency
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    // 0xB0: shades and box drawing
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    // 0xE0: Greek and mathematics; 255 (no-break space) is a blank
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x0020,
};
// clang-format on

static_assert(kGlyphs[0xBA] == 0x2551);  // ║ double vertical
static_assert(kGlyphs[0xDA] == 0x250C);  // ┌
static_assert(kGlyphs[0xDB] == 0x2588);  // █ full block
static_assert(kGlyphs[0xB2] == 0x2593);  // ▓ dark shade
static_assert(kGlyphs['A'] == U'A');
static_assert(kGlyphs[0x7F] == 0x2302);

// What a malformed UTF-8 sequence reads as; code page 437 has no glyph for it.
constexpr char32_t kReplacement = 0xFFFD;

void appendCodePoint(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += char(cp);
  } else if (cp < 0x800) {
    out += char(0xC0 | (cp >> 6));
    out += char(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += char(0xE0 | (cp >> 12));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  } else {
    out += char(0xF0 | (cp >> 18));
    out += char(0x80 | ((cp >> 12) & 0x3F));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  }
}

}  // namespace

char32_t toUnicode(uint8_t code) noexcept {
  return kGlyphs[code];
}

uint8_t fromUnicode(char32_t ch, uint8_t fallback) noexcept {
  if (ch < 0x20) return uint8_t(ch);
  if (ch < 0x7F) return uint8_t(ch);
  if (ch == 0xA0) return 0xFF;
  for (int code = 0x7F; code < 0xFF; ++code) {
    if (kGlyphs[code] == ch) return uint8_t(code);
  }
  // Glyphs of the low codes typed or pasted back in.
  for (int code = 1; code < 0x20; ++code) {
    if (kGlyphs[code] == ch) return uint8_t(code);
  }
  return fallback;
}

void appendUtf8(std::string& out, uint8_t code) {
  appendCodePoint(out, kGlyphs[code]);
}

std::string toUtf8(std::string_view codes) {
  std::string out;
  out.reserve(codes.size());
  for (char c : codes)
    appendUtf8(out, uint8_t(c));
  return out;
}

std::string fromUtf8(std::string_view s, uint8_t fallback) {
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size())
    out += char(fromUnicode(nextCodePoint(s, i), fallback));  // U+FFFD gives the fallback too
  return out;
}

char32_t nextCodePoint(std::string_view s, size_t& pos) noexcept {
  const auto lead = uint8_t(s[pos++]);
  if (lead < 0x80) return lead;
  int extra = 0;
  char32_t cp = 0;
  if ((lead & 0xE0) == 0xC0) {
    extra = 1, cp = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2, cp = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3, cp = lead & 0x07;
  } else {
    return kReplacement;  // a stray continuation byte or an invalid lead
  }
  for (; extra > 0; --extra) {
    if (pos >= s.size() || (uint8_t(s[pos]) & 0xC0) != 0x80) return kReplacement;
    cp = (cp << 6) | (uint8_t(s[pos++]) & 0x3F);
  }
  return cp;
}

namespace {

// The box pieces 179-218 by the DEC special graphics character of their shape: the double and
// mixed lines take the single line's form, the only one the set has.
constexpr std::string_view kBoxShapes = "xuuukkuxkjjjkmvwtqnttmlvwtqnvvwwmmllnnjl";
static_assert(kBoxShapes.size() == 218 - 179 + 1);
static_assert(kBoxShapes[201 - 179] == 'l' && kBoxShapes[188 - 179] == 'j');  // the ╔ and ╝
static_assert(kBoxShapes[196 - 179] == 'q' && kBoxShapes[186 - 179] == 'x');  // the ─ and ║

bool isBox(uint8_t code) {
  return code >= 179 && code <= 218;
}

}  // namespace

AsciiGlyph terminalAscii(uint8_t code) noexcept {
  if (code >= 0x20 && code < 0x7F) return {char(code)};
  if (code == 0 || code == 255) return {' '};
  if (isBox(code)) return {kBoxShapes[code - 179], true};
  if (code >= 219 && code <= 223) return {' ', false, true};
  if (code >= 176 && code <= 178) return {'a', true};
  return {};
}

char plainAscii(uint8_t code) noexcept {
  if (code >= 0x20 && code < 0x7F) return char(code);
  if (code == 0 || code == 255) return ' ';
  switch (code) {
    case 196:
      return '-';
    case 205:
      return '=';
    case 179:
    case 186:
      return '|';
    case 176:
      return '.';
    case 177:
      return ':';
    case 178:
      return '%';
    default:
      break;
  }
  if (isBox(code)) return '+';
  if (code >= 219 && code <= 223) return '#';
  return '?';
}

}  // namespace spt::cp437
