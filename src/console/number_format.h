// Number texts and format strings: the plain number text, trimming, reading a number from a text,
// rounding to a 16-bit integer, and numbers placed through format strings ("######, K").
// Pure text work except PRINTFORMAT, which writes through the console; no other output here.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace spt {

class TextConsole;

/// "-" for a negative n, a blank otherwise, then the decimal digits ("0" for zero).
std::string NUMBERTEXT(int32_t n);

/// Room for the longest number text: "-2147483648".
using NumberTextBuffer = std::array<char, 12>;
/// NUMBERTEXT without an allocation: the text is built in buffer and viewed from there.
std::string_view numberText(int32_t n, NumberTextBuffer& buffer);

/// t without its leading blanks (code 32 only).
std::string TRIMLEFT(std::string_view t);
/// t without its trailing blanks (code 32 only).
std::string TRIMRIGHT(std::string_view t);

/// The number at the start of t: blanks, tabs and line feeds skipped; "&H" hexadecimal, "&O" or a
/// lone "&" octal (unsigned: "&HFFFF" reads 65535); otherwise an optional sign, digits with at
/// most one point, an optional E or D exponent. The longest valid beginning counts; 0 when no
/// digit is read. Never fails: a value too large for a double reads as the largest finite double
/// of its sign, one too small as 0. No blanks are skipped inside a number.
double PARSENUMBER(std::string_view t);

/// x rounded to the nearest integer, a half to the even neighbour (2.5 -> 2, -2.5 -> -2), the
/// same in every floating-point rounding mode. Infinities and NaN come back as they are. The one
/// rounding of a real to an integer; format strings round their own way (formatNumbers).
double roundHalfToEven(double x) noexcept;

/// x rounded by roundHalfToEven (2.5 -> 2, -2.5 -> -2).
/// Outside the 16-bit range the result saturates: values of 32767.5 and above give 32767, below
/// -32768.5 give -32768, infinities likewise; NaN gives 0.
int16_t ROUNDINT(double x);

/// One number for a format string: any of the program's integer kinds or a double.
struct FormatNumber {
  FormatNumber(double v) : value(v) {}
  FormatNumber(int32_t v) : value(v) {}
  FormatNumber(int64_t v) : value(double(v)) {}
  FormatNumber(uint32_t v) : value(v) {}
  FormatNumber(uint64_t v) : value(double(v)) {}
  double value;
};

/// The text that numbers give through format: literals as they are, each number right-aligned
/// in its field with its decimals and commas, rounded half away from zero on its shortest
/// decimal digits. Several numbers take the fields in turn; past the last field the format
/// starts again from its beginning. After each number the literals up to the next field (or the
/// end of the format) follow.
///
/// A number wider than its field by 1 to 4 positions gets a "%" and pushes the rest right. A
/// wider one gets "%" and the exponent form instead: a sign for a negative number, one digit,
/// "." and six digits, "E", the exponent's sign and at least two digits ("%1.234568E+12",
/// "%-5.000000E+100"); an infinity reads "%INF" or "%-INF", a NaN "%NAN".
///
/// Raises RunTimeError 5 when format holds no field, or a field of 25 or more characters
/// (positions, point and decimals); nothing is produced then.
std::string formatNumbers(std::string_view format, std::span<const FormatNumber> numbers);
inline std::string formatNumbers(std::string_view format,
                                 std::initializer_list<FormatNumber> numbers) {
  return formatNumbers(format, std::span<const FormatNumber>(numbers.begin(), numbers.size()));
}

/// Writes formatNumbers(format, numbers) at the console's cursor by the character rule (no fit
/// test), then a line end unless staysOnLine (a statement ending with a semicolon: the cursor
/// stays right after the last literal). Raises 5 as formatNumbers does, writing nothing.
void PRINTFORMAT(TextConsole& console, std::string_view format,
                 std::span<const FormatNumber> numbers, bool staysOnLine);
inline void PRINTFORMAT(TextConsole& console, std::string_view format,
                        std::initializer_list<FormatNumber> numbers, bool staysOnLine) {
  PRINTFORMAT(console, format, std::span<const FormatNumber>(numbers.begin(), numbers.size()),
              staysOnLine);
}

}  // namespace spt
