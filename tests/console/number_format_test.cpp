// Number texts and format strings: the figures as they land on the screen, decimal rounding,
// overflow, reading numbers from any text, and the 16-bit rounding.
#include "console/number_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "console/text_console.h"
#include "platform/run_time_error.h"
#include "platform/video_memory.h"
#include "support/console_rig.h"
#include "support/doubles/test_doubles.h"
#include "support/raises.h"
#include "support/rounding_mode.h"

namespace spt {
namespace {

constexpr double kMax = std::numeric_limits<double>::max();

struct FormatCase {
  const char* format;
  double value;
  const char* output;
};

// The figures of the program's screens, with the cases around rounding and the leading zero.
constexpr FormatCase kFormatCases[] = {
    {"###.#", 40, " 40.0"},
    {"###.#", 100, "100.0"},
    {"###.#", 7.25, "  7.3"},
    {"###.#", 0.04, "  0.0"},
    {"#####", 20810, "20810"},
    {"#####", 1.5, "    2"},
    {"#####", 123456, "%123456"},
    {"######, K\xBA", 32000, " 32,000 K\xBA"},
    {"######, K\xBA", 2097152, "%2,097,152 K\xBA"},
    {"#########,,", 21309440, " 21,309,440"},
    {"#########,,", 0, "          0"},
    {"#########,,", 999999999, "999,999,999"},
    {"#########,,", 1073709056, "%1,073,709,056"},
    {"######,", 20810, " 20,810"},
    {"######,", -20810, "-20,810"},
    {"####b =", 512, " 512b ="},
    {"####b =", 2048, "2048b ="},
    {"####b =", 16384, "%16384b ="},
    {"(#.#K)", 0.5, "(0.5K)"},
    {"(#.#K)", 4, "(4.0K)"},
    {"(#.#K)", 16, "(%16.0K)"},
    {"EGA####K ", 256, "EGA 256K "},
    {"EGA####K ", 64, "EGA  64K "},
    // Rounding carries into a new digit; halves go away from zero on the decimal digits.
    {"###.#", 99.96, "100.0"},
    {"###.#", 999.96, "%1000.0"},
    {"#####", 0.4, "    0"},
    {"#####", 0.5, "    1"},
    {"#####", 20810.5, "20811"},
    {"#####", -20810.5, "%-20811"},
    {"#.#", 0.25, "0.3"},
    {"#.##", 1.005, "1.01"},  // the double lies just below 1.005; its digits say 1.005
    {"#.##", 2.675, "2.68"},
    {"#.###", 0.0625, "0.063"},
    {"#.###", 0.005, "0.005"},
    {"#.####", 0.00004, "0.0000"},
    {"#.#", 0.006, "0.0"},
    {"#.#", 0.05, "0.1"},
    {"#########,,", 1000, "      1,000"},
    {"#,###.##", 1234.5, "1,234.50"},
    {"#,###", 999.5, "1,000"},
    // A value that rounds to zero is a plain 0, without a sign.
    {"###.#", -0.04, "  0.0"},
    {"###.#", -0.05, " -0.1"},
    // Fields without integer positions, or with a point and no decimals.
    {".##", 0.5, ".50"},
    {"##.", 12, "12."},
    {"#.#", -0.5, "-.5"},
    {".#", -0.5, "%-.5"},
    // More than four positions too wide: the exponent form.
    {"##", 1234567, "%1.234567E+06"},
    {"#", 12345675, "%1.234568E+07"},
    {"####,", -1234567, "%-1.234567E+06"},
    {"#.#", 1e300, "%1.000000E+300"},
    {"#", kMax, "%1.797693E+308"},
    {"#", 9999999999.0, "%1.000000E+10"},
    {"#", std::numeric_limits<double>::infinity(), "%INF"},
    {"#", -std::numeric_limits<double>::infinity(), "%-INF"},
    {"<#>", std::numeric_limits<double>::quiet_NaN(), "<%NAN>"},
};

TEST(FormatNumbers, WorkedResultsAndRounding) {
  for (const auto& c : kFormatCases) {
    EXPECT_EQ(formatNumbers(c.format, {c.value}), c.output)
        << "format \"" << c.format << "\" value " << c.value;
  }
}

TEST(FormatNumbers, EveryIntegerKindFormatsLikeItsValue) {
  EXPECT_EQ(formatNumbers("######,", {int16_t(-20810)}), "-20,810");
  EXPECT_EQ(formatNumbers("#########,,", {int32_t(21309440)}), " 21,309,440");
  EXPECT_EQ(formatNumbers("#########,,", {int64_t(1073709056)}), "%1,073,709,056");
  EXPECT_EQ(formatNumbers("######,", {uint32_t(20810)}), " 20,810");
  EXPECT_EQ(formatNumbers("#####", {uint64_t(512)}), "  512");
}

TEST(FormatNumbers, SeveralNumbersTakeTheFieldsInTurnAndStartTheFormatAgain) {
  struct Case {
    const char* format;
    std::initializer_list<FormatNumber> numbers;
    const char* output;
  };
  const Case cases[] = {
      {"A#B#C", {1, 2}, "A1B2C"},          {"A#B#C", {1}, "A1B"},  // stops at the next field
      {"(##)", {1, 2, 3}, "( 1)( 2)( 3)"}, {"##", {1, 2}, " 1 2"}, {"x##.#y", {}, "x"},
      {"#.#,#", {1.5, 7}, "1.5,7"},  // a comma after the point ends the field
      {"##.##.#", {1.25, 0.5}, " 1.25.5"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(formatNumbers(c.format, c.numbers), c.output) << "format \"" << c.format << "\"";
  }
}

TEST(FormatNumbers, NoFieldOrAFieldOf25CharactersIsRefused) {
  const std::string longest(24, '#');
  EXPECT_EQ(formatNumbers(longest, {1}), std::string(23, ' ') + "1");
  EXPECT_EQ(formatNumbers(std::string(20, '#') + ".###", {1}).size(), 24u);
  const std::string refused[] = {
      "",
      "no field",
      ".,",
      std::string(25, '#'),
      std::string(20, '#') + ".####",
      "# " + std::string(25, '#'),  // any field counts, not only the first
  };
  for (const auto& format : refused) {
    EXPECT_TRUE(test::raises(errc::kInvalidArgument, [&] { formatNumbers(format, {1}); }))
        << format;
  }
}

TEST(NumberText, SignOrBlankThenDigits) {
  struct Case {
    int32_t n;
    const char* text;
  };
  constexpr Case cases[] = {{0, " 0"},
                            {5, " 5"},
                            {-12, "-12"},
                            {32767, " 32767"},
                            {std::numeric_limits<int32_t>::max(), " 2147483647"},
                            {std::numeric_limits<int32_t>::min(), "-2147483648"}};
  for (const auto& c : cases) {
    EXPECT_EQ(NUMBERTEXT(c.n), c.text);
    NumberTextBuffer buffer;
    EXPECT_EQ(numberText(c.n, buffer), c.text);
  }
}

TEST(Trim, OnlyBlanksAtTheirEnd) {
  EXPECT_EQ(TRIMLEFT("  a b  "), "a b  ");
  EXPECT_EQ(TRIMRIGHT("  a b  "), "  a b");
  EXPECT_EQ(TRIMLEFT("   "), "");
  EXPECT_EQ(TRIMRIGHT("   "), "");
  EXPECT_EQ(TRIMLEFT("\tx"), "\tx");  // a tab is not a blank
  EXPECT_EQ(TRIMRIGHT("x\t"), "x\t");
}

TEST(ParseNumber, LongestValidBeginning) {
  struct Case {
    std::string_view text;
    double value;
  };
  const Case cases[] = {
      {"=5", 0},
      {" 5", 5},
      {"05", 5},
      {"5a", 5},
      {"\t\n 7", 7},
      {"", 0},
      {"-", 0},
      {".", 0},
      {"+.5", 0.5},
      {"-1.5E2", -150},
      {"1.5d-1", 0.15},
      {"2D+2x", 200},
      {"1.2.3", 1.2},
      {"1E", 1},
      {"1e+", 1},
      {"12 3", 12},  // no blanks skipped inside a number
      {"&H1F", 31},
      {"&hff", 255},
      {"&HFFFF", 65535},
      {"&O17", 15},
      {"&o17", 15},
      {"&17", 15},
      {"&18", 1},
      {"&8", 0},
      {"&", 0},
      {"&H", 0},
      {"&Hg", 0},
      {" &H10", 16},
      {"-&H10", 0},
      {"1e400", kMax},
      {"-1e400", -kMax},
      {"1e-400", 0},
      {"0e999999999999999999", 0},
      {"1e-99999999999999999999", 0},
      {"-0", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PARSENUMBER(c.text), c.value) << "text \"" << c.text << "\"";
  }
  EXPECT_FALSE(std::signbit(PARSENUMBER("-0.0")));
}

TEST(ParseNumber, LongDigitRunsKeepTheirScale) {
  EXPECT_EQ(PARSENUMBER("1" + std::string(1000, '0')), kMax);
  EXPECT_EQ(PARSENUMBER("0." + std::string(1000, '0') + "1"), 0);
  EXPECT_EQ(PARSENUMBER("1" + std::string(800, '0') + "e-800"), 1);
  EXPECT_EQ(PARSENUMBER("0." + std::string(800, '0') + "25e801"), 2.5);
  EXPECT_DOUBLE_EQ(PARSENUMBER(std::string(400, '1') + "e-399"), 1.1111111111111111);
  EXPECT_EQ(PARSENUMBER("&H" + std::string(300, 'F')), kMax);
  EXPECT_EQ(PARSENUMBER("&" + std::string(100'000, '7')), kMax);
  EXPECT_EQ(PARSENUMBER(std::string(100'000, '0') + "3"), 3);
}

TEST(ParseNumber, AnyTextGivesAFiniteNumber) {
  constexpr std::string_view kAlphabet = "0123456789+-.eEdD&hHoOfF \t\n,x";
  std::mt19937 random(20810);
  std::uniform_int_distribution<size_t> pick(0, kAlphabet.size() - 1);
  std::uniform_int_distribution<int> length(0, 40);
  for (int i = 0; i < 20000; ++i) {
    std::string text;
    for (int n = length(random); n > 0; --n)
      text += kAlphabet[pick(random)];
    const double value = PARSENUMBER(text);
    ASSERT_TRUE(std::isfinite(value)) << "text \"" << text << "\"";
  }
}

TEST(RoundInt, HalvesToEvenAndSaturatesOutside16Bits) {
  struct Case {
    double x;
    int16_t value;
  };
  const Case cases[] = {
      {2.5, 2},
      {3.5, 4},
      {-2.5, -2},
      {-3.5, -4},
      {0.5, 0},
      {-0.5, 0},
      {1.5, 2},
      {2.4999, 2},
      {2.6, 3},
      {-2.6, -3},
      {32767.4, 32767},
      {32766.5, 32766},
      {32767.5, 32767},
      {40000, 32767},
      {-32768.4, -32768},
      {-32768.5, -32768},
      {-40000, -32768},
      {1e300, 32767},
      {std::numeric_limits<double>::infinity(), 32767},
      {-std::numeric_limits<double>::infinity(), -32768},
      {std::numeric_limits<double>::quiet_NaN(), 0},
  };
  for (const int mode : test::kRoundingModes) {
    const test::RoundingMode rounding(mode);
    for (const auto& c : cases) {
      EXPECT_EQ(ROUNDINT(c.x), c.value) << "x " << c.x << ", rounding mode " << mode;
    }
  }
}

TEST(RoundHalfToEven, KeepsWhatIsNoFiniteFraction) {
  for (const int mode : test::kRoundingModes) {
    const test::RoundingMode rounding(mode);
    EXPECT_EQ(roundHalfToEven(254'999.5), 255'000.0) << mode;
    EXPECT_EQ(roundHalfToEven(2'000.5), 2'000.0) << mode;
    EXPECT_EQ(roundHalfToEven(-7.5), -8.0) << mode;
    EXPECT_EQ(roundHalfToEven(1e300), 1e300) << mode;
    EXPECT_EQ(roundHalfToEven(4503599627370497.0), 4503599627370497.0) << mode;
    EXPECT_EQ(roundHalfToEven(-std::numeric_limits<double>::infinity()),
              -std::numeric_limits<double>::infinity())
        << mode;
    EXPECT_TRUE(std::isnan(roundHalfToEven(std::nan("")))) << mode;
  }
}

class PrintFormatTest : public ::testing::Test, protected test::ConsoleRig {
 protected:
  std::string cells(int row, int column, int count) const {
    std::string out;
    for (int i = 0; i < count; ++i)
      out += char(video.load(VideoMemory::indexOf(row, column) + i).character);
    return out;
  }
};

TEST_F(PrintFormatTest, SemicolonStaysRightAfterTheLastLiteralOtherwiseTheLineEnds) {
  console.MOVECURSOR(3, 5);
  PRINTFORMAT(console, "####b =", {512}, true);
  EXPECT_EQ(cells(3, 5, 7), " 512b =");
  EXPECT_EQ(console.CURSORROW(), 3);
  EXPECT_EQ(console.CURSORCOLUMN(), 12);
  PRINTFORMAT(console, "#####", {0.4}, false);
  EXPECT_EQ(cells(3, 12, 5), "    0");
  EXPECT_EQ(console.CURSORROW(), 4);
  EXPECT_EQ(console.CURSORCOLUMN(), 1);
}

TEST_F(PrintFormatTest, NoFitTestTheTextWrapsByTheCharacterRule) {
  console.MOVECURSOR(2, 78);
  PRINTFORMAT(console, "#####", {12345}, true);
  EXPECT_EQ(cells(2, 78, 3), "123");
  EXPECT_EQ(cells(3, 1, 2), "45");
  EXPECT_EQ(console.CURSORCOLUMN(), 3);
}

TEST_F(PrintFormatTest, ARefusedFormatWritesNothing) {
  console.MOVECURSOR(5, 10);
  const auto before = video.snapshot();
  EXPECT_THROW(PRINTFORMAT(console, "K\xBA", {1}, false), RunTimeError);
  EXPECT_EQ(video.snapshot(), before);
  EXPECT_EQ(console.CURSORROW(), 5);
  EXPECT_EQ(console.CURSORCOLUMN(), 10);
}

}  // namespace
}  // namespace spt
