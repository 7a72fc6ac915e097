// Settings defaults and ranges.
#include "config/settings.h"

#include <gtest/gtest.h>

#include "platform/run_time_error.h"
#include "support/raises.h"

namespace spt {
namespace {

TEST(Settings, NothingReadGivesEveryDefault) {
  Settings s;
  applyDefaults(s);
  EXPECT_EQ(s.backgroundColor, 0);
  EXPECT_EQ(s.borderStyle, 0);  // valid as it stands; no control file sets 1 before this
  EXPECT_EQ(s.windowColor, 7);
  EXPECT_EQ(s.delayTicks, 4);
  EXPECT_EQ(s.excludedDrive, "@");
  EXPECT_EQ(s.freeChar, 219);
  EXPECT_EQ(s.firstDrive, "");
  EXPECT_EQ(s.headingColor, 15);
  EXPECT_EQ(s.lastDrive, "");
  EXPECT_EQ(s.mouseProbe, "");
  EXPECT_EQ(s.exitEffect, 0);
  EXPECT_EQ(s.speedProbe, "");
  EXPECT_EQ(s.usedChar, 178);
  EXPECT_EQ(s.textColor, 7);
  EXPECT_EQ(s.alertColor, 31);
}

TEST(Settings, ValuesAtAndPastTheirRanges) {
  struct Case {
    const char* key;
    int16_t value;
    int16_t expected;
  };
  const Case cases[] = {
      {"FC", 0, 219},   {"FC", 255, 219}, {"FC", -3, 219}, {"FC", 254, 254}, {"FC", 1, 1},
      {"UC", 255, 178}, {"UC", 7, 7},     {"CO", 16, 7},   {"CO", 0, 7},     {"CO", 15, 15},
      {"US", 45, 45},   {"US", 0, 7},     {"BA", -1, 0},   {"BA", 99, 99},   {"FR", 0, 15},
      {"FR", 200, 200}, {"WA", -5, 31},   {"WA", 40, 40},  {"DE", 0, 4},     {"DE", -2, 4},
      {"DE", 99, 99},   {"BO", 6, 1},     {"BO", -1, 1},   {"BO", 5, 5},     {"SC", 9, 9},
      {"SC", -7, -7},
  };
  for (const auto& c : cases) {
    Settings s;
    const SettingKeyword* keyword = findSettingKeyword(c.key);
    ASSERT_NE(keyword, nullptr);
    ASSERT_NE(keyword->number, nullptr);
    s.*(keyword->number) = c.value;
    applyDefaults(s);
    EXPECT_EQ(s.*(keyword->number), c.expected) << c.key << " " << c.value;
  }
}

TEST(Settings, TextFieldsAreKeptAsGiven) {
  Settings s;
  s.excludedDrive = "7";  // never equals a drive letter, so nothing is skipped
  s.firstDrive = "C";
  s.mouseProbe = "N";
  applyDefaults(s);
  EXPECT_EQ(s.excludedDrive, "7");
  EXPECT_EQ(s.firstDrive, "C");
  EXPECT_EQ(s.mouseProbe, "N");
}

TEST(Settings, EveryKeywordIsFoundAndUnknownOnesAreNot) {
  for (const auto& keyword : kSettingKeywords) {
    EXPECT_EQ(findSettingKeyword(keyword.key), &keyword);
    EXPECT_NE(keyword.number == nullptr, keyword.text == nullptr) << keyword.key;
    EXPECT_EQ(keyword.digits == 0, keyword.number == nullptr) << keyword.key;
    // A default that applyDefaults would itself replace could never stand.
    if (keyword.checked && keyword.number != nullptr) {
      EXPECT_GE(keyword.numberDefault, keyword.lowest) << keyword.key;
      EXPECT_LE(keyword.numberDefault, keyword.highest) << keyword.key;
    }
  }
  EXPECT_EQ(settingDefault(&Settings::alertColor), 31) << "the error trap's colour";
  EXPECT_EQ(findSettingKeyword("EN"), nullptr);
  EXPECT_EQ(findSettingKeyword("ba"), nullptr);
}

TEST(Settings, CharacterCodeOfADriveText) {
  EXPECT_EQ(characterCode("C"), 'C');
  EXPECT_EQ(characterCode("d:"), 'd');
  EXPECT_EQ(characterCode("\xFF"), 255) << "codes above 127 are not negative";
  EXPECT_TRUE(test::raises(errc::kInvalidArgument, [&] { characterCode(""); }));
}

}  // namespace
}  // namespace spt
