// Fuzzes formatNumbers and PRINTFORMAT with any format string and numbers: RunTimeError 5 is
// the only error, the text stays bounded by the format and the count of numbers, and a format
// that is one field alone shows the number it was given, rounded to the field's decimals.
//
// Input: the format string up to the first NUL byte; after it the numbers, each a tag byte and
// its bytes (tag % 4: 0 a raw double, 1 a 32-bit integer, 2 a special value, 3 a short decimal).
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/number_format.h"
#include "fuzz_support.h"
#include "platform/run_time_error.h"

namespace spt {
namespace {

constexpr size_t kMaxNumbers = 16;
// One number's own characters at most: 24 positions, four more and "%", a point, 23 decimals.
constexpr size_t kMaxNumberText = 60;

// Values the screens meet and the ones at the edges of a double.
constexpr std::array<double, 16> kSpecials = {
    std::numeric_limits<double>::infinity(),
    -std::numeric_limits<double>::infinity(),
    std::numeric_limits<double>::quiet_NaN(),
    std::numeric_limits<double>::max(),
    -std::numeric_limits<double>::max(),
    std::numeric_limits<double>::denorm_min(),
    -0.0,
    0.5,
    99.96,
    999.96,
    -0.05,
    1073709056.0,
    2.675,
    9.9999995e22,
    -999999.5,
    1e300,
};

std::vector<FormatNumber> numbersFrom(std::string_view bytes) {
  std::vector<FormatNumber> numbers;
  size_t i = 0;
  auto take = [&](void* out, size_t n) {
    std::memset(out, 0, n);
    const size_t got = std::min(n, bytes.size() - i);
    std::memcpy(out, bytes.data() + i, got);
    i += got;
  };
  while (i < bytes.size() && numbers.size() < kMaxNumbers) {
    const auto tag = uint8_t(bytes[i++]);
    switch (tag % 4) {
      case 0: {
        double v;
        take(&v, sizeof v);
        numbers.emplace_back(v);
        break;
      }
      case 1: {
        int32_t v;
        take(&v, sizeof v);
        numbers.emplace_back(v);
        break;
      }
      case 2: {
        uint8_t index;
        take(&index, 1);
        numbers.emplace_back(kSpecials[index % kSpecials.size()]);
        break;
      }
      default: {
        int16_t v;
        take(&v, sizeof v);
        numbers.emplace_back(double(v) / std::pow(10.0, (tag >> 2) % 8));
        break;
      }
    }
  }
  return numbers;
}

// The field a format string is made of alone: "#", then "#" and ",", then "." and "#"; or "."
// and "#". Positions, decimals, point and commas; nullopt for anything else.
struct WholeField {
  int positions = 0;
  bool point = false;
  int decimals = 0;
  bool commas = false;
};
std::optional<WholeField> wholeField(std::string_view format) {
  WholeField f;
  size_t i = 0;
  if (format.starts_with('#')) {
    while (i < format.size() && (format[i] == '#' || format[i] == ',')) {
      f.commas |= format[i] == ',';
      ++f.positions;
      ++i;
    }
  } else if (!format.starts_with(".#")) {
    return std::nullopt;
  }
  if (i < format.size() && format[i] == '.') {
    f.point = true;
    ++i;
    while (i < format.size() && format[i] == '#') {
      ++f.decimals;
      ++i;
    }
  }
  if (i != format.size() || format.size() >= 25) return std::nullopt;
  return f;
}

// One finite number through a format that is one field: the width, the commas and the value.
void checkWholeField(const WholeField& f, std::string_view text, double x) {
  const std::string shown(text);
  std::string_view rest = text;
  const bool overflow = rest.starts_with('%');
  if (overflow) rest.remove_prefix(1);
  if (rest.find('E') != std::string_view::npos) {
    fuzz::require(overflow, "exponent form without %", shown);
    const double v = std::strtod(std::string(rest).c_str(), nullptr);
    fuzz::require(std::fabs(v - x) <= std::fabs(x) * 5e-7, "exponent form is off", shown);
    return;
  }
  const size_t width = size_t(f.positions) + (f.point ? 1 + size_t(f.decimals) : 0);
  fuzz::require(overflow ? text.size() > width : text.size() == width, "width", shown);
  while (rest.starts_with(' '))
    rest.remove_prefix(1);
  // Digits (with commas every three when the field has them), a point and the decimals.
  std::string digits;
  std::string_view number = rest;
  if (number.starts_with('-')) number.remove_prefix(1);
  const size_t point = number.find('.');
  const std::string_view whole = number.substr(0, point);
  for (size_t i = 0; i < whole.size(); ++i) {
    const bool commaPlace = f.commas && (whole.size() - i) % 4 == 0;
    fuzz::require(commaPlace ? whole[i] == ',' : (whole[i] >= '0' && whole[i] <= '9'),
                  "digits and commas", shown);
  }
  fuzz::require(f.point == (point != std::string_view::npos), "the point", shown);
  if (f.point)
    fuzz::require(number.size() - point - 1 == size_t(f.decimals), "the decimals", shown);
  for (char c : rest) {
    if (c != ',') digits += c;
  }
  const double v = std::strtod(digits.c_str(), nullptr);
  const double half = 0.5 * std::pow(10.0, -f.decimals);
  fuzz::require(std::fabs(v - x) <= half * (1 + 1e-9) + std::fabs(x) * 1e-15,
                "the value shown is not the number rounded", shown);
}

}  // namespace
}  // namespace spt

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace spt;
  const fuzz::TwoParts input = fuzz::splitAtNul(data, size);
  const std::string_view format = input.first;
  const std::vector<FormatNumber> numbers = numbersFrom(input.second.value_or(""));

  std::string text;
  try {
    text = formatNumbers(format, numbers);
  } catch (const RunTimeError& e) {
    fuzz::require(e.errorCode == errc::kInvalidArgument, "an error other than 5");
    // Every field holds a "#"; only a field of 25 characters or more is refused.
    fuzz::require(format.find('#') == std::string_view::npos || format.size() >= 25,
                  "a format with a short field refused", format);
    return 0;
  }
  fuzz::require(format.find('#') != std::string_view::npos, "a format without a field accepted");
  fuzz::require(
      text.size() <= (numbers.size() + 1) * format.size() + numbers.size() * kMaxNumberText,
      "runaway text", text);

  if (numbers.size() == 1 && std::isfinite(numbers[0].value)) {
    if (const std::optional<WholeField> field = wholeField(format))
      checkWholeField(*field, text, numbers[0].value);
  }

  // The same through the console: the text at the cursor, nothing raised.
  fuzz::Console screen;
  PRINTFORMAT(screen.console, format, numbers, size % 2 == 0);
  return 0;
}
