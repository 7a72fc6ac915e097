// Code page 437, the PC's character set, against Unicode: what the display shows for each byte
// and how typed or file-system text is turned back into bytes. Pure tables, no I/O.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace spt::cp437 {

/// The glyph shown for each code: 1-31 and 127 as their graphic forms, 0 and 255 as blanks.
char32_t toUnicode(uint8_t code) noexcept;

/// The code for a Unicode character, or `fallback` when code page 437 lacks it. U+00A0 gives 255;
/// control characters below U+0020 give their own codes.
uint8_t fromUnicode(char32_t ch, uint8_t fallback = '?') noexcept;

/// UTF-8 of the glyphs of a string of codes.
std::string toUtf8(std::string_view codes);
void appendUtf8(std::string& out, uint8_t code);

/// Codes for UTF-8 text; characters code page 437 lacks become `fallback`, and so does each
/// fault of the text (utf8.h).
std::string fromUtf8(std::string_view utf8, uint8_t fallback = '?');

/// How a code is shown on a terminal whose locale has no UTF-8, in ASCII bytes only.
struct AsciiGlyph {
  char ch = '?';
  bool lineDrawing = false;  ///< ch is of the terminal's line-drawing set (DEC special graphics)
  bool reverse = false;      ///< a blank in reverse video: a block in the cell's colour
};
/// The box pieces of every style become the line-drawing set's (l q k x m j t u v w n); the
/// blocks 219-223 blanks in reverse video; the shades 176-178 the checkerboard (a); ASCII stays;
/// 0 and 255 are blanks; every other code is '?'.
AsciiGlyph terminalAscii(uint8_t code) noexcept;
/// How a code is written in ASCII text (a pipe, TERM=dumb): the corners and tees '+', 196 '-',
/// 205 '=', 179 and 186 '|', the blocks 219-223 '#', 178 '%', 177 ':', 176 '.'; ASCII stays; 0
/// and 255 are blanks; every other code is '?'.
char plainAscii(uint8_t code) noexcept;

/// Upper case as the program makes it in keys, command tails and variables: a to z only; every
/// other code, the accented letters too, stays as it is.
constexpr char asciiUpper(char c) noexcept {
  return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

/// Lower case the same way: A to Z only.
constexpr char asciiLower(char c) noexcept {
  return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

inline std::string asciiUpper(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    c = asciiUpper(c);
  return out;
}

}  // namespace spt::cp437
