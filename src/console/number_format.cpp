// Number texts and format strings. Rounding works on decimal digits (the shortest digits that
// give the double back), never on binary fractions, so 0.25 shows as 0.3 with one decimal.
// No output of its own: PRINTFORMAT hands its text to the console.
#include "console/number_format.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include "console/text_console.h"
#include "platform/run_time_error.h"

namespace spt {
namespace {

// A non-negative value as 0.d1 d2 ... dn x 10^point; no leading zero digit, n == 0 for zero.
struct Decimal {
  std::array<char, 32> digits{};
  int count = 0;
  int point = 0;

  char digitAt(int index) const { return index >= 0 && index < count ? digits[index] : '0'; }
};

// The shortest digits that read back as magnitude (finite, not negative).
Decimal shortestDecimal(double magnitude) {
  Decimal d;
  if (magnitude == 0) return d;
  char text[40];
  const auto [end, ec] = std::to_chars(text, text + sizeof text, magnitude,
                                       std::chars_format::scientific);  // "d.ddde+XX"
  if (ec != std::errc{}) return d;  // cannot happen with this buffer
  const char* p = text;
  for (; p < end && *p != 'e'; ++p) {
    if (*p >= '0' && *p <= '9') d.digits[size_t(d.count++)] = *p;
  }
  int exponent = 0;
  if (p < end) std::from_chars(p + 1 + (p[1] == '+'), end, exponent);
  while (d.count > 0 && d.digits[size_t(d.count - 1)] == '0')
    --d.count;
  d.point = exponent + 1;
  return d;
}

// Keeps the first `keep` digits, rounding the rest half away from zero (a 5 or more rounds up).
void roundTo(Decimal& d, int keep) {
  if (keep >= d.count) return;
  if (keep < 0) {
    d.count = 0;  // below half of the last place shown
    return;
  }
  const bool up = d.digits[size_t(keep)] >= '5';
  d.count = keep;
  if (!up) return;
  int i = keep - 1;
  while (i >= 0 && d.digits[size_t(i)] == '9')
    --i;
  if (i < 0) {  // 0.999.. or nothing kept: becomes one unit of the next place up
    d.digits[0] = '1';
    d.count = 1;
    ++d.point;
  } else {
    ++d.digits[size_t(i)];
    d.count = i + 1;
  }
}

// The numeric field of a format string.
struct NumberField {
  int positions = 0;  // "#" and "," before the point
  bool hasPoint = false;
  int decimals = 0;
  bool commas = false;
  size_t length = 0;  // characters of the format string it spans; 0: no field here
};

// The field starting at format[i], if one starts there.
NumberField fieldAt(std::string_view format, size_t i) {
  NumberField f;
  const size_t n = format.size();
  size_t j = i;
  if (format[i] == '#') {
    while (j < n && (format[j] == '#' || format[j] == ',')) {
      f.commas |= format[j] == ',';
      ++f.positions;
      ++j;
    }
    if (j < n && format[j] == '.') {
      f.hasPoint = true;
      ++j;
    }
  } else if (format[i] == '.' && i + 1 < n && format[i + 1] == '#') {
    f.hasPoint = true;
    ++j;
  } else {
    return f;
  }
  if (f.hasPoint) {
    while (j < n && format[j] == '#') {
      ++f.decimals;
      ++j;
    }
  }
  f.length = j - i;
  return f;
}

constexpr size_t kLongestField = 24;

// The exponent form of an overflowing number: d.ddddddE+XX from its shortest digits.
void appendExponentForm(std::string& out, Decimal d, bool negative) {
  roundTo(d, 7);
  if (negative) out += '-';
  out += d.digitAt(0);
  out += '.';
  for (int i = 1; i < 7; ++i)
    out += d.digitAt(i);
  const int exponent = d.point - 1;
  out += 'E';
  out += exponent < 0 ? '-' : '+';
  const int magnitude = exponent < 0 ? -exponent : exponent;
  if (magnitude < 10) out += '0';
  char digits[8];
  const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, magnitude);
  out.append(digits, ec == std::errc{} ? end : digits);
}

void appendNumber(std::string& out, const NumberField& field, double x) {
  if (!std::isfinite(x)) {
    out += '%';
    out += std::isnan(x) ? "NAN" : (x < 0 ? "-INF" : "INF");
    return;
  }
  const Decimal exact = shortestDecimal(std::fabs(x));
  Decimal d = exact;
  roundTo(d, d.point + field.decimals);
  // A value that rounds to zero is written as 0, without a sign.
  const bool negative = x < 0 && d.count > 0;
  const int integerDigits = d.count > 0 && d.point > 0 ? d.point : 0;
  const int commas = field.commas && integerDigits > 0 ? (integerDigits - 1) / 3 : 0;
  const int needed = integerDigits + commas + (negative ? 1 : 0);
  int spare = field.positions - needed;
  bool leadingZero = false;
  if (spare > 0) {
    if (integerDigits == 0) {
      leadingZero = true;
      --spare;
    }
    out.append(size_t(spare), ' ');
  } else if (spare < 0) {
    out += '%';
    if (spare < -4) {
      appendExponentForm(out, exact, x < 0);
      return;
    }
  }
  if (negative) out += '-';
  for (int i = 0; i < integerDigits; ++i) {
    if (commas > 0 && i > 0 && (integerDigits - i) % 3 == 0) out += ',';
    out += d.digitAt(i);
  }
  if (leadingZero) out += '0';
  if (field.hasPoint) {
    out += '.';
    for (int j = 0; j < field.decimals; ++j)
      out += d.digitAt(d.point + j);
  }
}

// The largest finite double of v's sign when v overflowed.
double finite(double v) {
  if (std::isinf(v))
    return v < 0 ? -std::numeric_limits<double>::max() : std::numeric_limits<double>::max();
  return v;
}

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// Digits of an &H / &O / & number; the value grows in a double, so no run of digits overflows.
double parseRadix(std::string_view t, size_t i, int base) {
  double value = 0;
  for (; i < t.size(); ++i) {
    const char c = t[i];
    int digit;
    if (isDigit(c)) {
      digit = c - '0';
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      break;
    }
    if (digit >= base) break;
    value = value * base + digit;
  }
  return finite(value);
}

// Significant digits handed to the conversion; later ones only matter for exact halfway cases.
constexpr size_t kMaxSignificant = 768;

}  // namespace

std::string_view numberText(int32_t n, NumberTextBuffer& buffer) {
  uint32_t magnitude = n < 0 ? 0u - uint32_t(n) : uint32_t(n);
  char* const end = buffer.data() + buffer.size();
  char* p = end;
  do {
    *--p = char('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  *--p = n < 0 ? '-' : ' ';
  return {p, size_t(end - p)};
}

std::string NUMBERTEXT(int32_t n) {
  NumberTextBuffer buffer;
  return std::string(numberText(n, buffer));
}

std::string TRIMLEFT(std::string_view t) {
  const size_t first = t.find_first_not_of(' ');
  return first == std::string_view::npos ? std::string() : std::string(t.substr(first));
}

std::string TRIMRIGHT(std::string_view t) {
  const size_t last = t.find_last_not_of(' ');
  return last == std::string_view::npos ? std::string() : std::string(t.substr(0, last + 1));
}

double PARSENUMBER(std::string_view t) {
  const size_t n = t.size();
  size_t i = 0;
  while (i < n && (t[i] == ' ' || t[i] == '\t' || t[i] == '\n'))
    ++i;
  if (i < n && t[i] == '&') {
    ++i;
    if (i < n && (t[i] == 'H' || t[i] == 'h')) return parseRadix(t, i + 1, 16);
    if (i < n && (t[i] == 'O' || t[i] == 'o')) return parseRadix(t, i + 1, 8);
    return parseRadix(t, i, 8);
  }
  bool negative = false;
  if (i < n && (t[i] == '+' || t[i] == '-')) {
    negative = t[i] == '-';
    ++i;
  }
  // value = significant x 10^scale; leading zeros dropped, digits past the limit only noted.
  std::string significant;
  int64_t scale = 0;
  bool anyDigit = false;
  bool droppedNonZero = false;
  bool afterPoint = false;
  for (; i < n; ++i) {
    const char c = t[i];
    if (c == '.' && !afterPoint) {
      afterPoint = true;
      continue;
    }
    if (!isDigit(c)) break;
    anyDigit = true;
    if (significant.empty() && c == '0') {
      if (afterPoint) --scale;
      continue;
    }
    if (significant.size() < kMaxSignificant) {
      significant += c;
      if (afterPoint) --scale;
    } else {
      droppedNonZero |= c != '0';
      if (!afterPoint) ++scale;
    }
  }
  if (!anyDigit || significant.empty()) return 0.0;
  if (droppedNonZero) {
    significant += '1';  // keeps "a little more than" for the rounding of the last digit
    --scale;
  }
  const auto digitCount = int64_t(significant.size());
  if (i < n && (t[i] == 'E' || t[i] == 'e' || t[i] == 'D' || t[i] == 'd')) {
    size_t j = i + 1;
    bool expNegative = false;
    if (j < n && (t[j] == '+' || t[j] == '-')) {
      expNegative = t[j] == '-';
      ++j;
    }
    if (j < n && isDigit(t[j])) {
      int64_t exponent = 0;
      for (; j < n && isDigit(t[j]); ++j) {
        if (exponent < 1'000'000'000) exponent = exponent * 10 + (t[j] - '0');
      }
      scale += expNegative ? -exponent : exponent;
    }
  }
  // With at most 769 significant digits, anything past these bounds is out of range anyway.
  constexpr int64_t kScaleBound = 100'000;
  if (scale > kScaleBound) scale = kScaleBound;
  if (scale < -kScaleBound) scale = -kScaleBound;
  significant += 'e';
  char exponentText[24];
  const auto [expEnd, expEc] =
      std::to_chars(exponentText, exponentText + sizeof exponentText, scale);
  significant.append(exponentText, expEc == std::errc{} ? expEnd : exponentText);

  double value = 0;
  const auto [ptr, ec] =
      std::from_chars(significant.data(), significant.data() + significant.size(), value,
                      std::chars_format::general);
  (void)ptr;
  if (ec == std::errc::result_out_of_range) {
    // Too large when the leading digit stands at or above the units; otherwise too small.
    value = digitCount + scale > 0 ? std::numeric_limits<double>::max() : 0.0;
  } else if (ec != std::errc{}) {
    value = 0.0;
  }
  value = finite(value);
  if (value == 0) return 0.0;
  return negative ? -value : value;
}

double roundHalfToEven(double x) noexcept {
  if (!std::isfinite(x)) return x;
  // floor and the difference are exact, so no rounding mode has a say.
  double below = std::floor(x);
  const double fraction = x - below;
  if (fraction > 0.5 || (fraction == 0.5 && std::fmod(below, 2.0) != 0)) below += 1;
  return below;
}

int16_t ROUNDINT(double x) {
  if (std::isnan(x)) return 0;
  const double rounded = roundHalfToEven(x);
  if (rounded > 32767) return 32767;
  if (rounded < -32768) return -32768;
  return int16_t(rounded);
}

std::string formatNumbers(std::string_view format, std::span<const FormatNumber> numbers) {
  bool anyField = false;
  for (size_t i = 0; i < format.size();) {
    const NumberField f = fieldAt(format, i);
    if (f.length == 0) {
      ++i;
      continue;
    }
    if (f.length > kLongestField) throw RunTimeError(errc::kInvalidArgument);
    anyField = true;
    i += f.length;
  }
  if (!anyField) throw RunTimeError(errc::kInvalidArgument);

  std::string out;
  out.reserve(format.size() + 8 * numbers.size());
  size_t pos = 0;
  // Writes literals up to the next field; false at the end of the format.
  auto literalsToField = [&] {
    while (pos < format.size()) {
      if (fieldAt(format, pos).length != 0) return true;
      out += format[pos++];
    }
    return false;
  };
  for (const FormatNumber& number : numbers) {
    if (!literalsToField()) {
      pos = 0;  // more numbers than fields: the format starts again
      literalsToField();
    }
    const NumberField field = fieldAt(format, pos);
    pos += field.length;
    appendNumber(out, field, number.value);
  }
  literalsToField();
  return out;
}

void PRINTFORMAT(TextConsole& console, std::string_view format,
                 std::span<const FormatNumber> numbers, bool staysOnLine) {
  const std::string text = formatNumbers(format, numbers);
  console.writeText(text);
  if (!staysOnLine) console.lineEnd();
}

}  // namespace spt
