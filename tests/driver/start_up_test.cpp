// Start-up as whole runs show it: the help screen and its key wait, the usage hint and its wait,
// the command tail's forms, and the mode a control file's range gives.
#include <gtest/gtest.h>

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

// A keyboard from which no key ever comes; it keeps the screen as it stood at the first poll,
// which on the help path is the help screen's key wait.
class ScreenAtFirstPoll : public Keyboard {
 public:
  explicit ScreenAtFirstPoll(VideoMemory& video) : video_(video) {}
  std::string pollKey() override {
    if (!screen) screen = video_.snapshot();
    ++polls;
    return "";
  }
  bool waitForKey() override {
    ++waits;
    return false;
  }

  std::optional<VideoMemory::Screen> screen;
  int polls = 0;
  int waits = 0;

 private:
  VideoMemory& video_;
};

void copyInto(VideoMemory& video, const VideoMemory::Screen& screen) {
  for (int i = 0; i < VideoMemory::kCells; ++i)
    video.store(i, screen[size_t(i)].character, screen[size_t(i)].attribute);
}

struct HelpRun {
  explicit HelpRun(std::string_view tail) {
    Platform platform = sim.pc.platform();
    Platform withKeyboard{platform.machine,     platform.ticks,  keyboard,
                          platform.bell,        platform.video,  platform.files,
                          platform.environment, platform.display};
    result = runProgram(withKeyboard, tail);
  }
  bool helpShown() const {
    if (!keyboard.screen) return false;
    VideoMemory copy;
    copyInto(copy, *keyboard.screen);
    return test::textAt(copy, 10, 1, 36) == texts::kHelpEnd;
  }

  SimRun sim{"[drive C]\nlabel = SYSTEM\ndir = \\UTIL\n"};
  ScreenAtFirstPoll keyboard{sim.pc.video};
  RunResult result;
};

TEST(HelpScreen, ShowsItsLinesThenReportsTheCurrentDrive) {
  HelpRun run("/H");
  ASSERT_TRUE(run.keyboard.screen);
  VideoMemory help;
  copyInto(help, *run.keyboard.screen);
  EXPECT_TRUE(test::matchesGolden(help, "run_help_screen"));

  // Input had ended: the wait went on as if a key had come, and the run finished.
  EXPECT_EQ(run.keyboard.waits, 1);
  EXPECT_EQ(run.result.exitStatus, 255);
  // Wiped, then the current drive alone, without the usage hint.
  const VideoMemory& video = run.sim.pc.video;
  EXPECT_EQ(test::textAt(video, 1, 1, 56), std::string(56, ' '));
  EXPECT_NE(test::rowText(video, 16).find("SYSTEM"), std::string::npos);
  EXPECT_EQ(test::textAt(video, 15, 18, 7), "C:\\UTIL");
}

TEST(HelpScreen, TheTailFormsThatAskForIt) {
  struct Case {
    std::string_view tail;
    bool help;
  };
  const Case cases[] = {
      {"/H", true},    {"/h", true},  {"/?", true}, {"  /h", true},
      {"/Hxyz", true}, {"/x", false}, {"H", false}, {"", false},
  };
  for (const auto& c : cases) {
    HelpRun run(c.tail);
    EXPECT_EQ(run.helpShown(), c.help) << "tail '" << c.tail << "'";
  }
}

TEST(HelpScreen, AKeyWaitingBeforeItShowsEndsTheWaitAtOnce) {
  SimRun run;
  run.pc.keyboard.addKey("x");
  run.run("/?");
  // The help took the key, so the banner found none and ran its 31 passes of 4 ticks.
  EXPECT_TRUE(run.pc.keyboard.empty());
  EXPECT_EQ(run.pc.ticks.elapsed(), 31u * 4);
  // The wipe after the help ran (eight paced passes).
  EXPECT_GE(run.pc.ticks.paused(), std::chrono::milliseconds(500));
}

TEST(StartUp, TheUsageHintWaitsDelayTicks) {
  SimRun run;
  run.controlFile(test::controlText('C', {"DE=09", "BO=1"}));
  run.run();
  EXPECT_EQ(test::textAt(run.pc.video, 1, 1, 56), texts::kUsageLine);
  EXPECT_EQ(run.pc.ticks.elapsed(), 9u + 31u * 9);
}

TEST(StartUp, ARangeOfOneDriveReportsTheCurrentDrive) {
  SimRun run("[drive C]\nlabel = CURRENT\n[drive D]\nlabel = CONFIGURED\n");
  run.controlFile("FI=D\nLA=D\nEX=@\nBO=1\nDE=04\n");
  run.run();
  EXPECT_EQ(test::textAt(run.pc.video, 1, 1, 56), texts::kUsageLine);
  EXPECT_NE(test::rowText(run.pc.video, 16).find("CURRENT"), std::string::npos);
  EXPECT_EQ(run.pc.machine.callCount("diskFree"), 1);
}

TEST(StartUp, TheTailNamesTheDrive) {
  struct Case {
    std::string_view tail;
    std::string_view label;  // what row 16 shows
  };
  const Case cases[] = {
      {" d:", "DATA"},       // leading blank dropped, upper-cased
      {"D", "DATA"},         // one character is enough
      {"d:\\junk", "DATA"},  // only the first two characters count
      {"C:", "SYSTEM"},
  };
  for (const auto& c : cases) {
    SimRun run("[drive C]\nlabel = SYSTEM\n[drive D]\nlabel = DATA\n");
    run.run(c.tail);
    EXPECT_NE(test::rowText(run.pc.video, 16).find(c.label), std::string::npos) << c.tail;
    // No hint with a tail, and no wait for it: only the banner's ticks.
    EXPECT_EQ(test::textAt(run.pc.video, 1, 1, 56), std::string(56, ' ')) << c.tail;
    EXPECT_EQ(run.pc.ticks.elapsed(), 31u * 4) << c.tail;
  }
}

TEST(StartUp, InvalidDriveOnTheCommandLine) {
  SimRun run;
  const RunResult& result = run.run("Q:");
  const VideoMemory& video = run.pc.video;
  EXPECT_EQ(test::textAt(video, 16, 35, 13), "Invalid Drive");
  EXPECT_EQ(video.at(16, 35).attribute, MAKEATTR(31, 0));
  // The scale row one lower, in the alert colour the walk ended in.
  EXPECT_EQ(test::textAt(video, 17, 18, 2), "0%");
  EXPECT_EQ(video.at(17, 18).attribute, MAKEATTR(31, 0));
  EXPECT_EQ(run.pc.bell.beeps(), 1);
  EXPECT_EQ(result.exitStatus, 1);
}

TEST(StartUp, ASlashTailIsADriveWithoutLetter) {
  SimRun run;
  run.run("/x");
  EXPECT_EQ(test::textAt(run.pc.video, 16, 35, 13), "Invalid Drive");
}

}  // namespace
}  // namespace spt
