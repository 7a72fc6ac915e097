// Screen effects: each effect's final screen, the wipe's passes, the dissolve's pass counts, the
// split's band attributes, the rectangle scrolls and the banner rotation. The simulated clock
// records the effects' pauses, so nothing waits for real.
#include "screen/effects.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screen/fast_print.h"
#include "support/doubles/test_doubles.h"

namespace spt {
namespace {

using std::chrono::microseconds;

// Records the screen at every pause of an effect: the states the display gets to show.
class RecordingTicks : public sim::ManualTicks {
 public:
  explicit RecordingTicks(const VideoMemory& video) : video_(video) {}
  void pause(microseconds duration) override {
    ManualTicks::pause(duration);
    pauses.push_back(duration);
    screens.push_back(video_.snapshot());
  }
  std::vector<microseconds> pauses;
  std::vector<VideoMemory::Screen> screens;

 private:
  const VideoMemory& video_;
};

// Every row a different character and every cell an attribute of its own row and column.
void fillPattern(VideoMemory& video) {
  for (int row = 1; row <= VideoMemory::kRows; ++row) {
    for (int column = 1; column <= VideoMemory::kColumns; ++column) {
      video.store(VideoMemory::indexOf(row, column), uint8_t('A' + row - 1),
                  uint8_t((row * 7 + column) & 0x7F));
    }
  }
}

::testing::AssertionResult allBlank(const VideoMemory::Screen& screen, int attribute) {
  for (int i = 0; i < VideoMemory::kCells; ++i) {
    if (screen[i] != VideoMemory::Cell{VideoMemory::kBlank, uint8_t(attribute)}) {
      return ::testing::AssertionFailure()
             << "cell (" << i / 80 + 1 << ", " << i % 80 + 1 << ") is " << int(screen[i].character)
             << " in " << std::hex << int(screen[i].attribute);
    }
  }
  return ::testing::AssertionSuccess();
}

TEST(ScreenRows, IsTwentyFive) {
  int rows = 0;
  SCREENROWS(rows);
  EXPECT_EQ(rows, 25);
}

TEST(RotateLeft, MovesTheFirstCharacterToTheEnd) {
  struct Case {
    std::string before;
    std::string after;
  };
  const Case kCases[] = {{"abc", "bca"}, {"ab", "ba"}, {"a", "a"}, {"", ""}};
  for (const auto& c : kCases) {
    std::string text = c.before;
    ROTATELEFT(text);
    EXPECT_EQ(text, c.after) << "from \"" << c.before << "\"";
  }
}

TEST(Scroll, MovesTheRectangleAndFillsInTheTopLeftAttribute) {
  constexpr int kFill = 0;  // marks a blank row in the fill attribute
  struct Case {
    const char* name;
    bool up;
    int lines;
    int rows[5];  // what rows 3..7 of the rectangle hold afterwards: a source row, or kFill
  };
  // clang-format off
  const Case kCases[] = {
      {"up by 1", true, 1, {4, 5, 6, 7, kFill}},
      {"up by 2", true, 2, {5, 6, 7, kFill, kFill}},
      {"up by 4", true, 4, {7, kFill, kFill, kFill, kFill}},
      {"up by 0 blanks all", true, 0, {kFill, kFill, kFill, kFill, kFill}},
      {"up by the height blanks all", true, 5, {kFill, kFill, kFill, kFill, kFill}},
      {"up by more blanks all", true, 9, {kFill, kFill, kFill, kFill, kFill}},
      {"up by the low byte only", true, 0x101, {4, 5, 6, 7, kFill}},
      {"down by 1", false, 1, {kFill, 3, 4, 5, 6}},
      {"down by 3", false, 3, {kFill, kFill, kFill, 3, 4}},
      {"down by 0 blanks all", false, 0, {kFill, kFill, kFill, kFill, kFill}},
      {"down by the height blanks all", false, 5, {kFill, kFill, kFill, kFill, kFill}},
  };
  // clang-format on
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    VideoMemory video;
    fillPattern(video);
    video.setCursor({20, 5, false});
    const auto before = video.snapshot();
    const uint8_t fill = video.at(3, 10).attribute;
    if (c.up) {
      SCROLLUP(video, 3, 10, 7, 20, c.lines);
    } else {
      SCROLLDOWN(video, 3, 10, 7, 20, c.lines);
    }
    auto expected = before;
    for (int i = 0; i < 5; ++i) {
      for (int column = 10; column <= 20; ++column) {
        expected[VideoMemory::indexOf(3 + i, column)] =
            c.rows[i] == kFill ? VideoMemory::Cell{VideoMemory::kBlank, fill}
                               : before[VideoMemory::indexOf(c.rows[i], column)];
      }
    }
    const auto after = video.snapshot();
    for (int i = 0; i < VideoMemory::kCells; ++i)
      ASSERT_EQ(after[i], expected[i]) << "cell (" << i / 80 + 1 << ", " << i % 80 + 1 << ")";
    EXPECT_EQ(video.cursor(), (VideoMemory::Cursor{3, 10, false}));
  }
}

TEST(Scroll, ARectangleReachingOffTheScreenScrollsItsVisiblePart) {
  VideoMemory video;
  fillPattern(video);
  SCROLLUP(video, 24, 79, 30, 90, 1);
  EXPECT_EQ(video.at(24, 79).character, 'Y');  // row 25 moved up
  EXPECT_EQ(video.at(24, 80).character, 'Y');
  EXPECT_EQ(video.at(25, 79).character, ' ');
  EXPECT_EQ(video.at(24, 78).character, 'X');
}

TEST(Split, BlanksTheScreenWithTheBandsFillAttributes) {
  VideoMemory video;
  fillPattern(video);
  const auto before = video.snapshot();
  RecordingTicks ticks(video);
  SPLIT(video, ticks);

  const auto after = video.snapshot();
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      SCOPED_TRACE(::testing::Message() << "cell (" << row << ", " << column << ")");
      const auto cell = after[VideoMemory::indexOf(row, column)];
      EXPECT_EQ(cell.character, VideoMemory::kBlank);
      // Bands moving down fill with what their top-left cell had at the start; bands moving up
      // read a new top-left cell at every step, so row r ends with row r's first attribute.
      const int bandLeft = (column - 1) / 20 * 20 + 1;
      const bool down = bandLeft == 1 || bandLeft == 41;
      const auto source =
          down ? VideoMemory::indexOf(1, bandLeft) : VideoMemory::indexOf(row, bandLeft);
      EXPECT_EQ(cell.attribute, before[source].attribute);
    }
  }
  EXPECT_EQ(video.cursor().row, 1);
  EXPECT_EQ(video.cursor().column, 61);

  // One step between pauses: after the first the left band has moved down one row.
  ASSERT_EQ(ticks.screens.size(), 25u);
  EXPECT_EQ(ticks.screens[0][VideoMemory::indexOf(2, 1)].character, 'A');
  EXPECT_EQ(ticks.screens[0][VideoMemory::indexOf(1, 21)].character, 'B');
}

TEST(Wipe, BlanksColumnByColumnInTheWipeOrder) {
  VideoMemory video;
  for (int i = 0; i < VideoMemory::kCells; ++i)
    video.store(i, 'X', 0x4F);
  RecordingTicks ticks(video);
  WIPE(video, ticks, 0x11E);  // attribute 1Eh

  ASSERT_EQ(ticks.screens.size(), 8u) << "one pause after each pass";
  // The columns of each group of eight that the passes have reached, in order.
  const int kOrder[] = {1, 8, 2, 7, 3, 6, 4, 5};
  for (int pass = 0; pass < 8; ++pass) {
    SCOPED_TRACE(::testing::Message() << "after pass " << pass + 1);
    const auto& screen = ticks.screens[pass];
    for (int i = 0; i < VideoMemory::kCells; ++i) {
      const int inGroup = i % 80 % 8 + 1;
      bool wiped = false;
      for (int p = 0; p <= pass; ++p)
        wiped |= kOrder[p] == inGroup;
      const VideoMemory::Cell want =
          wiped ? VideoMemory::Cell{' ', 0x1E} : VideoMemory::Cell{'X', 0x4F};
      ASSERT_EQ(screen[i], want) << "cell (" << i / 80 + 1 << ", " << i % 80 + 1 << ")";
    }
  }
  EXPECT_TRUE(allBlank(video.snapshot(), 0x1E));
}

TEST(Dissolve, RunsEveryCharacterToTheBlank) {
  struct Case {
    const char* name;
    std::string text;  // written at (10, 5) on a screen of blanks in 4Fh
    int passes;
  };
  const Case kCases[] = {
      {"a screen of blanks", "", 1},
      {"code 176 is the farthest", "Hello \xB0 world", 145},
      {"code 0 climbs to the blank", std::string(1, '\0'), 33},
      {"code 255", "\xFF", 224},
      {"either side of the blank", "\x1F!", 2},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    VideoMemory video;
    for (int i = 0; i < VideoMemory::kCells; ++i)
      video.store(i, ' ', 0x4F);
    FASTPRINT(video, c.text, 10, 5, 0x4F);
    RecordingTicks ticks(video);
    EXPECT_EQ(DISSOLVE(video, ticks, 0x17), c.passes);
    EXPECT_TRUE(allBlank(video.snapshot(), 0x17));
  }
}

TEST(Dissolve, KeepsACharactersAttributeUntilItIsBlank) {
  VideoMemory video;
  video.store(VideoMemory::indexOf(1, 1), 0, 0x4F);
  RecordingTicks ticks(video);
  DISSOLVE(video, ticks, 0x17);
  // Few passes: a pause after each, so every step of the climb is on record.
  ASSERT_EQ(ticks.screens.size(), 32u);
  for (int pass = 1; pass <= 32; ++pass) {
    const auto cell = ticks.screens[pass - 1][0];
    EXPECT_EQ(cell.character, pass) << "after pass " << pass;
    EXPECT_EQ(cell.attribute, 0x4F) << "after pass " << pass;
    // Blanks get the attribute at once.
    EXPECT_EQ(ticks.screens[pass - 1][1], (VideoMemory::Cell{' ', 0x17}));
  }
}

TEST(Effects, ArePacedToBeSeenAndOverWithinAboutASecond) {
  struct Case {
    const char* name;
    int effect;
    microseconds atLeast;
    microseconds atMost;
  };
  const Case kCases[] = {
      {"split", 1, microseconds{500'000}, microseconds{1'100'000}},
      {"wipe", 2, microseconds{400'000}, microseconds{600'000}},
      {"dissolve", 3, microseconds{300'000}, microseconds{1'100'000}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    VideoMemory video;
    fillPattern(video);
    video.store(0, 0xDB, 0x07);  // a full block: a long dissolve
    RecordingTicks ticks(video);
    runExitEffect(c.effect, video, ticks, 0x07);
    EXPECT_GE(ticks.paused(), c.atLeast);
    EXPECT_LE(ticks.paused(), c.atMost);
    for (const auto pause : ticks.pauses)
      EXPECT_GE(pause, microseconds{20'000}) << "a step too short to be seen";
  }
}

TEST(ExitEffect, ChoosesTheEffectBySetting) {
  struct Case {
    int exitEffect;
    bool blanked;  // false: the screen is left as it is
  };
  const Case kCases[] = {{0, false}, {1, true},  {2, true},  {3, true},
                         {4, false}, {9, false}, {-1, false}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(::testing::Message() << "exitEffect " << c.exitEffect);
    VideoMemory video;
    for (int i = 0; i < VideoMemory::kCells; ++i)
      video.store(i, 'X', 0x07);
    const auto before = video.snapshot();
    sim::ManualTicks ticks;
    runExitEffect(c.exitEffect, video, ticks, 0x07);
    if (c.blanked) {
      EXPECT_TRUE(allBlank(video.snapshot(), 0x07));
    } else {
      EXPECT_EQ(video.snapshot(), before);
      EXPECT_EQ(ticks.paused(), microseconds{0});
    }
  }
}

}  // namespace
}  // namespace spt
