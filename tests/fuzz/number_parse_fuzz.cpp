// Fuzzes PARSENUMBER and ROUNDINT over any bytes: the number read is always finite, a decimal
// number reads as the C library reads it, and ROUNDINT rounds halves to even and saturates.
// Test code only; the C library here is the reference, not part of the program.
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "console/number_format.h"
#include "fuzz_support.h"

namespace spt {
namespace {

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// The decimal number at the start of t (after blanks, tabs and line feeds) as strtod takes it
// ("D" exponents written as "E"); nullopt when t starts with "&" (another radix).
std::optional<std::string> decimalPrefix(std::string_view t) {
  size_t i = 0;
  while (i < t.size() && (t[i] == ' ' || t[i] == '\t' || t[i] == '\n'))
    ++i;
  if (i < t.size() && t[i] == '&') return std::nullopt;
  std::string out;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) out += t[i++];
  bool point = false;
  bool digit = false;
  for (; i < t.size(); ++i) {
    if (t[i] == '.' && !point) {
      point = true;
    } else if (isDigit(t[i])) {
      digit = true;
    } else {
      break;
    }
    out += t[i];
  }
  if (!digit) return std::string("0");
  if (i < t.size() && (t[i] == 'E' || t[i] == 'e' || t[i] == 'D' || t[i] == 'd')) {
    size_t j = i + 1;
    std::string exponent = "e";
    if (j < t.size() && (t[j] == '+' || t[j] == '-')) exponent += t[j++];
    if (j < t.size() && isDigit(t[j])) {
      while (j < t.size() && isDigit(t[j]))
        exponent += t[j++];
      out += exponent;
    }
  }
  return out;
}

// The value of up to 13 hexadecimal or 17 octal digits after "&H", "&O" or "&": exact in a double.
std::optional<double> radixValue(std::string_view t) {
  size_t i = 0;
  while (i < t.size() && (t[i] == ' ' || t[i] == '\t' || t[i] == '\n'))
    ++i;
  if (i >= t.size() || t[i] != '&') return std::nullopt;
  ++i;
  int base = 8;
  if (i < t.size() && (t[i] == 'H' || t[i] == 'h')) {
    base = 16;
    ++i;
  } else if (i < t.size() && (t[i] == 'O' || t[i] == 'o')) {
    ++i;
  }
  const std::string_view digits = base == 16 ? "0123456789abcdefABCDEF" : "01234567";
  size_t end = i;
  while (end < t.size() && digits.find(t[end]) != std::string_view::npos)
    ++end;
  if (end - i > (base == 16 ? 13u : 17u)) return std::nullopt;
  if (end == i) return 0.0;
  return double(std::strtoull(std::string(t.substr(i, end - i)).c_str(), nullptr, base));
}

void checkRoundInt(double x) {
  const int16_t r = ROUNDINT(x);
  if (std::isnan(x)) return fuzz::require(r == 0, "ROUNDINT(NaN) is not 0");
  if (x >= 32767.5) return fuzz::require(r == 32767, "ROUNDINT does not saturate up");
  if (x <= -32768.5) return fuzz::require(r == -32768, "ROUNDINT does not saturate down");
  // Inside the range: the nearest integer, a half to the even one (the default rounding mode).
  fuzz::require(r == int16_t(std::nearbyint(x)), "ROUNDINT is not round-half-even",
                std::to_string(x));
}

}  // namespace
}  // namespace spt

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace spt;
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  const double value = PARSENUMBER(text);
  fuzz::require(std::isfinite(value), "PARSENUMBER gave a value that is not finite");
  checkRoundInt(value);

  if (const std::optional<std::string> prefix = decimalPrefix(text)) {
    const double reference = std::strtod(prefix->c_str(), nullptr);
    if (std::isinf(reference)) {
      fuzz::require(std::fabs(value) == DBL_MAX && std::signbit(value) == std::signbit(reference),
                    "an overflowing number is not the largest double", *prefix);
    } else if (std::fabs(reference) < DBL_MIN) {
      // Underflow: 0 or the subnormal value are both fair.
      fuzz::require(value == 0 || value == reference, "an underflowing number", *prefix);
    } else {
      fuzz::require(value == reference, "PARSENUMBER differs from strtod", *prefix);
    }
  } else if (const std::optional<double> reference = radixValue(text)) {
    fuzz::require(value == *reference, "PARSENUMBER of &H / &O differs from strtoull");
  }

  // The first eight bytes as a double: any value at all, NaN and infinities included.
  if (size >= sizeof(double)) {
    double raw;
    std::memcpy(&raw, data, sizeof raw);
    checkRoundInt(raw);
  }
  return 0;
}
