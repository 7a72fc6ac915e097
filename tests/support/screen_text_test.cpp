// The screen comparison every golden case rests on: it names the first cell that differs, in
// glyph or attribute, and shows the row's attributes as letters with their colours.
#include "support/screen_text.h"

#include <gtest/gtest.h>

#include <string>

namespace spt {
namespace {

struct Change {
  const char* name;
  int row, column;
  uint8_t character, attribute;  // what the second screen has there
  const char* said;              // the start of the message
};

TEST(SameScreen, NamesTheFirstCellThatDiffers) {
  const Change changes[] = {
      {"glyph", 3, 7, 'x', 0x07, "screens differ first at row 3, column 7: expected 'A', got 'x'"},
      {"attribute", 24, 80, ' ', 0x9E,
       "screens differ first at row 24, column 80: expected attribute 07 (light grey on black), "
       "got 9E (yellow on blue, blinking)"},
      {"both", 1, 1, 'y', 0x1F,
       "screens differ first at row 1, column 1: expected ' ', got 'y'; expected attribute 07 "
       "(light grey on black), got 1F (white on blue)"},
  };
  for (const Change& c : changes) {
    VideoMemory before;
    before.store(VideoMemory::indexOf(3, 7), 'A', 0x07);
    VideoMemory after;
    after.store(VideoMemory::indexOf(3, 7), 'A', 0x07);
    after.store(VideoMemory::indexOf(c.row, c.column), c.character, c.attribute);
    // A later difference is not the one named.
    before.store(VideoMemory::indexOf(25, 1), 'z', 0x07);

    const ::testing::AssertionResult result =
        test::sameScreen(test::render(before), test::render(after));
    ASSERT_FALSE(result) << c.name;
    EXPECT_TRUE(std::string(result.message()).starts_with(c.said)) << c.name << "\n"
                                                                   << result.message();
  }
}

TEST(SameScreen, ShowsTheRowsAttributesAsLetters) {
  VideoMemory before;
  VideoMemory after;
  after.storeRun(VideoMemory::indexOf(2, 3), "ab", 0x1E);
  const std::string message = test::sameScreen(test::render(before), test::render(after)).message();
  const std::string dots(80, '.');
  EXPECT_NE(message.find("expected attrs: |" + dots + "|"), std::string::npos) << message;
  EXPECT_NE(message.find("actual   attrs: |..AA" + dots.substr(4) + "|"), std::string::npos)
      << message;
  EXPECT_NE(message.find("# . = 07  light grey on black\n# A = 1E  yellow on blue\n"),
            std::string::npos)
      << message;
}

}  // namespace
}  // namespace spt
