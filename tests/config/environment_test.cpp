// The text helpers that split the weekday list and the SPACETAB value.
#include "config/environment.h"

#include <gtest/gtest.h>

namespace spt {
namespace {

constexpr std::string_view kWeekdays = "Sunday,Monday,Tuesday,Wednesday,Thursday,Friday,Saturday";

TEST(FindField, FieldsOfDelimitedTexts) {
  struct Case {
    std::string_view text;
    std::string_view delimiter;
    int16_t n;
    int16_t start;
    int16_t length;
  };
  const Case cases[] = {
      {kWeekdays, ",", 1, 1, 6},    // Sunday
      {kWeekdays, ",", 3, 15, 7},   // Tuesday
      {kWeekdays, ",", 7, 49, 8},   // Saturday
      {kWeekdays, ",", 8, 57, 0},   // past the last field
      {kWeekdays, ",", 0, 57, 0},   // no field 0
      {kWeekdays, ",", 257, 1, 6},  // only the low 8 bits of n count
      {"P=C:\\UTIL/LX", "/", 2, 11, 2},
      {"P=C:\\UTIL/LX", "/;", 1, 1, 9},  // only the delimiter's first character
      {"a,,b", ",", 2, 3, 0},            // an empty field starts at the second delimiter
      {"a,", ",", 2, 3, 0},              // a closing delimiter is followed by an empty field
      {"", ",", 1, 1, 0},
  };
  for (const auto& c : cases) {
    int16_t start = -7;
    int16_t length = -7;
    FINDFIELD(c.text, c.delimiter, c.n, start, length);
    EXPECT_EQ(start, c.start) << c.text << " field " << c.n;
    EXPECT_EQ(length, c.length) << c.text << " field " << c.n;
  }
}

TEST(FindField, EmptyDelimiterLeavesStart) {
  int16_t start = 42;
  int16_t length = 0;
  FINDFIELD("a/b", "", 1, start, length);
  EXPECT_EQ(start, 42);
  EXPECT_EQ(length, -1);
}

TEST(StripChars, CountsWhatIsLeft) {
  EXPECT_EQ(STRIPCHARS("P=C:\\UTIL/LX", "/"), 11);
  EXPECT_EQ(STRIPCHARS("a/b/c", "/"), 3);
  EXPECT_EQ(STRIPCHARS("abcabc", "ca"), 2);
  EXPECT_EQ(STRIPCHARS("", "/"), 0);
  EXPECT_EQ(STRIPCHARS("abc", ""), 3);
}

}  // namespace
}  // namespace spt
