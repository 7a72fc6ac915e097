// The main screen's own lines, the banner's passes and the exit: the date line, the banner with
// and without a key, the final screen kept before the exit effect, and each effect's end.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>

#include "driver/program.h"
#include "driver/texts.h"
#include "screen/attributes.h"
#include "sim_run.h"
#include "support/control_text.h"
#include "support/screen_text.h"

namespace spt {
namespace {

using test::SimRun;

std::string rotated(std::string_view text, size_t times) {
  std::string out(text);
  std::rotate(out.begin(), out.begin() + long(times % out.size()), out.end());
  return out;
}

TEST(DateLine, MonthNameDayAndYear) {
  struct Case {
    std::string_view date;
    std::string_view line;
  };
  const Case cases[] = {
      {"1989-03-07", "Today is Tuesday, March 07, 1989"},
      {"2023-12-30", "Today is Saturday, December 30, 2023"},
      {"2099-09-01", "Today is Tuesday, September 01, 2099"},
      {"1980-01-06", "Today is Sunday, January 06, 1980"},
  };
  for (const auto& c : cases) {
    SimRun run("[machine]\ndate = " + std::string(c.date) + "\n");
    run.run("C:");
    EXPECT_EQ(test::textAt(run.pc.video, 3, 2, int(c.line.size()) + 1), std::string(c.line) + " ")
        << c.date;
  }
}

TEST(Banner, WithoutAKeyItMovesThirtyOneTimes) {
  SimRun run;
  run.run("C:");
  // The banner's passes are the run's only waits with a tail.
  EXPECT_EQ(run.pc.ticks.elapsed(), 31u * 4);
  EXPECT_EQ(test::textAt(run.pc.video, 25, 10, 62), rotated(texts::kBannerText, 31));
  EXPECT_EQ(test::textAt(run.pc.video, 25, 9, 1), " ");
  EXPECT_EQ(test::textAt(run.pc.video, 25, 72, 1), " ");
  EXPECT_EQ(run.pc.video.at(25, 10).attribute, MAKEATTR(31, 0));
}

TEST(Banner, AKeyEndsItAfterItsPass) {
  for (const int pass : {1, 2, 17, 31}) {
    SimRun run;
    run.pc.keyboard.addKey("x", pass - 1);  // the banner's polls are the run's only ones
    run.run("C:");
    EXPECT_EQ(run.pc.ticks.elapsed(), uint64_t(pass) * 4) << "key in pass " << pass;
    EXPECT_EQ(test::textAt(run.pc.video, 25, 10, 62), rotated(texts::kBannerText, size_t(pass)))
        << "key in pass " << pass;
    EXPECT_TRUE(run.pc.keyboard.empty()) << "the key is consumed";
  }
}

// A display that keeps the screen it is told is final.
class KeepingDisplay : public Display {
 public:
  explicit KeepingDisplay(VideoMemory& video) : video_(video) {}
  void keepFinalScreen() override { kept = video_.snapshot(); }
  void close() override { closedAfterKeep = kept.has_value(); }
  std::optional<VideoMemory::Screen> kept;
  bool closedAfterKeep = false;

 private:
  VideoMemory& video_;
};

struct EffectRun {
  explicit EffectRun(int effect) {
    // Yellow on blue, so the effects' attribute shows.
    sim.controlFile(test::controlText('C', {"BA=01", "US=14", "SC=" + std::to_string(effect)}));
    Platform platform = sim.pc.platform();
    Platform keeping{platform.machine, platform.ticks, platform.keyboard,    platform.bell,
                     platform.video,   platform.files, platform.environment, display};
    result = runProgram(keeping, "");
  }
  SimRun sim;
  KeepingDisplay display{sim.pc.video};
  RunResult result;
};

TEST(ExitEffect, NoEffectLeavesTheComposedScreen) {
  const uint8_t textAttribute = MAKEATTR(14, 1);
  EffectRun none(0);
  const VideoMemory& video = none.sim.pc.video;
  ASSERT_TRUE(none.display.kept);
  EXPECT_TRUE(test::sameScreen(test::render(*none.display.kept), test::render(video)));
  EXPECT_TRUE(none.display.closedAfterKeep);
  EXPECT_EQ(test::textAt(video, 3, 42, 10), std::string(10, ' ')) << "the clock is off";
  for (int column = 42; column <= 51; ++column)
    EXPECT_EQ(video.at(3, column).attribute, textAttribute) << column;
  EXPECT_EQ(video.cursor().row, 24);
  EXPECT_EQ(video.cursor().column, 1);
  EXPECT_EQ(none.sim.pc.ticks.paused(), std::chrono::microseconds(0));

  // 4 (or any other value) is no effect either.
  EffectRun four(4);
  EXPECT_TRUE(test::sameScreen(test::render(video), test::render(four.sim.pc.video)));
}

TEST(ExitEffect, EachEffectsFinalScreen) {
  const uint8_t textAttribute = MAKEATTR(14, 1);
  for (const int effect : {1, 2, 3}) {
    SCOPED_TRACE(testing::Message() << "exit effect " << effect);
    EffectRun run(effect);
    ASSERT_TRUE(run.display.kept) << "the composed screen is kept before the effect";
    const VideoMemory::Screen& before = *run.display.kept;
    EXPECT_NE(before[0].character, VideoMemory::kBlank);
    const VideoMemory& video = run.sim.pc.video;
    for (int row = 1; row <= VideoMemory::kRows; ++row) {
      for (int column = 1; column <= VideoMemory::kColumns; ++column) {
        const VideoMemory::Cell cell = video.at(row, column);
        ASSERT_EQ(cell.character, VideoMemory::kBlank) << row << ", " << column;
        if (effect != 1) {
          ASSERT_EQ(cell.attribute, textAttribute) << row << ", " << column;
        } else if (column <= 20 || (column >= 41 && column <= 60)) {
          // The curtains moving down fill with their top-left cell's first attribute.
          const int corner = column <= 20 ? 0 : 40;
          ASSERT_EQ(cell.attribute, before[size_t(corner)].attribute) << row << ", " << column;
        }
      }
    }
    EXPECT_GT(run.sim.pc.ticks.paused(), std::chrono::milliseconds(300)) << "paced";
    EXPECT_EQ(run.result.exitStatus, 255);
  }
}

}  // namespace
}  // namespace spt
