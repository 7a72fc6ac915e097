// The built spt in a terminal that misbehaves: ended by a signal while the banner runs or a prompt
// waits for Enter, resized while it runs, and only 24 rows high. The screen must stay whole and
// the terminal must be given back as it was found.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "driver/texts.h"
#include "e2e/spt_pane.h"
#include "support/control_text.h"
#include "support/shell.h"
#include "support/temp_tree.h"

namespace spt::test {
namespace {

using namespace std::chrono_literals;

// A delay of 20 ticks a banner step: left alone the banner would run for 34 s.
const std::string kSlowBanner = test::controlText('C', {"BO=2", "DE=20"});
// More than six drives: spt stops at "Temp change to six. Press Return/Enter to Continue?".
const std::string kSixDrivePrompt = test::controlText('J', {"BO=2", "DE=20"});

// C, then five drives that never answer.
const std::string kStalledRange = test::controlText('H', {"BO=2", "DE=20"});

class TerminalFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!installed("tmux")) GTEST_SKIP() << "tmux is not installed";
  }
};

// Whether the row holds the banner, in one of its positions.
bool isBannerRow(const std::string& row) {
  const std::string banner(texts::kBannerText);
  for (size_t step = 0; step < banner.size(); ++step) {
    std::string rotated = banner.substr(step) + banner.substr(0, step);
    rotated.erase(rotated.find_last_not_of(' ') + 1);
    if (row == std::string(9, ' ') + rotated) return true;
  }
  return false;
}

bool bannerRuns(const SptPane& spt) {
  return isBannerRow(spt.rows()[24]);
}
bool promptWaits(const SptPane& spt) {
  return spt.shows("Temp change to six. Press Return/Enter to Continue?");
}

// The drive table has C's line and the next drive is being asked (a 2 s wait for each of five).
bool queryWaits(const SptPane& spt) {
  const std::vector<std::string> rows = spt.rows();
  return rows[6].find(" C: ") != std::string::npos && rows[7].find("Disk in") == std::string::npos;
}

struct Moment {
  const char* name;
  std::string_view controlFile;
  const char* env;
  bool (*reached)(const SptPane&);  // whether the moment for the signal has come
};
// Shown in the test's name and in its failures.
void PrintTo(const Moment& moment, std::ostream* os) {
  *os << moment.name;
}
struct Ending {
  const char* name;
  const char* signal;  // a name for kill, or "" for Ctrl-C typed
  int status;
};
// Shown in the test's name and in its failures.
void PrintTo(const Ending& ending, std::ostream* os) {
  *os << ending.name;
}
class Signals : public TerminalFaults,
                public ::testing::WithParamInterface<std::tuple<Moment, Ending>> {};

TEST_P(Signals, EndTheRunWithTheTerminalGivenBack) {
  // Named copies, not a structured binding: clang 14 cannot capture a binding in a lambda.
  const Moment moment = std::get<0>(GetParam());
  const Ending ending = std::get<1>(GetParam());
  TempTree tree;
  tree.file("SPACETAB.CTL", std::string(moment.controlFile));
  std::string drives;
  for (char letter = 'C'; letter <= 'J'; ++letter)
    drives += std::string(1, letter) + "=" + tree.dir(std::string(1, char(letter + 32))) + ";";
  SptPane spt;
  ASSERT_TRUE(spt.run(25, 80, tree.root(),
                      std::string(moment.env) + " SPACETAB_DRIVES=" + quote(drives), ""));
  ASSERT_TRUE(eventually([&] { return moment.reached(spt); })) << spt.standardError();
  if (*ending.signal) {
    spt.signal(ending.signal);
  } else {
    spt.sendKeys("C-c");
  }
  EXPECT_EQ(spt.status(), ending.status);
  EXPECT_EQ(spt.standardError(), "");
  expectTerminalGivenBack(spt);
  // Nothing of the run stays behind, a helper that was waiting for a drive included.
  EXPECT_TRUE(eventually([&] { return spt.leftovers().empty(); }))
      << ::testing::PrintToString(spt.leftovers());
}

INSTANTIATE_TEST_SUITE_P(
    Moments, Signals,
    ::testing::Combine(::testing::Values(Moment{"Banner", kSlowBanner, "", bannerRuns},
                                         Moment{"Prompt", kSixDrivePrompt, "", promptWaits},
                                         Moment{"Query", kStalledRange, "SPACETAB_TEST_STALL=DEFGH",
                                                queryWaits}),
                       ::testing::Values(Ending{"CtrlC", "", 130}, Ending{"Term", "TERM", 143},
                                         Ending{"Hangup", "HUP", 129})),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name;
    });

// The terminal itself goes away (its window closed) while a prompt waits: SIGHUP ends spt; with
// SIGHUP ignored, the prompt and the banner find no more keys and the run ends by itself.
class TerminalClosing : public TerminalFaults, public ::testing::WithParamInterface<bool> {};

TEST_P(TerminalClosing, EndsTheRun) {
  TempTree tree;
  tree.file("SPACETAB.CTL", test::controlText('J', {"BO=2", "DE=01"}));
  SptPane spt;
  if (GetParam()) spt.ignoreHangups();
  ASSERT_TRUE(spt.run(25, 80, tree.root(), "SPACETAB_DRIVES=" + quote("C=" + tree.dir("c")), ""));
  ASSERT_TRUE(eventually([&] { return promptWaits(spt); })) << spt.standardError();
  ASSERT_GT(spt.pid(), 0);
  shell(spt.tmux("kill-pane -t t"));
  EXPECT_TRUE(eventually([&] { return spt.gone(); }, 60s)) << "spt outlived its terminal";
}

INSTANTIATE_TEST_SUITE_P(Hangups, TerminalClosing, ::testing::Values(false, true),
                         [](const auto& info) {
                           return std::string(info.param ? "Ignored" : "Default");
                         });

TEST_F(TerminalFaults, AResizeRepaintsTheWholeScreen) {
  TempTree tree;
  tree.file("at.pc", std::string(kFixedPc));
  tree.file("SPACETAB.CTL", std::string(kSlowBanner));
  SptPane spt;
  ASSERT_TRUE(spt.run(25, 80, tree.root(), "SPACETAB_MACHINE=at.pc", "c:"));
  ASSERT_TRUE(eventually([&] { return bannerRuns(spt); })) << spt.standardError();
  std::vector<std::string> drawn = withoutClock(spt.rows());
  drawn.pop_back();  // the banner moves on

  // Something else writes over the screen; then the terminal shrinks and grows again. Each
  // size shows what fits of the screen, and nothing of the other writer's.
  ASSERT_TRUE(spt.writeToPane("\x1b[H\x1b[2Jgarbage\r\ngarbage"));
  const auto fits = [&](int rows, int columns) {
    const std::vector<std::string> shown = withoutClock(spt.rows());
    for (int row = 0; row < std::min(rows, 24); ++row) {
      std::string expected = cells(drawn[size_t(row)], 1, columns);
      expected.erase(expected.find_last_not_of(' ') + 1);
      if (shown[size_t(row)] != expected) return false;
    }
    return rows < 25 || isBannerRow(shown[24]);
  };
  spt.resize(20, 60);
  EXPECT_TRUE(eventually([&] { return fits(20, 60); }));
  spt.resize(25, 80);
  EXPECT_TRUE(eventually([&] { return fits(25, 80); })) << ::testing::PrintToString(spt.rows());
  EXPECT_FALSE(spt.shows("garbage"));
  spt.sendKeys("x");
  EXPECT_EQ(spt.status(), kFixedPcStatus);
  expectTerminalGivenBack(spt);
}

TEST_F(TerminalFaults, EightyByTwentyFourShowsTheTopRows) {
  TempTree tree;
  tree.file("at.pc", std::string(kFixedPc));
  tree.file("SPACETAB.CTL", std::string(kSlowBanner));
  // The screen as drawn: the same run, written as text down a pipe.
  const ShellResult reference =
      shell("cd " + quote(tree.root()) + " && printf x | " + std::string(kHangGuard) +
            sptCommand("SPACETAB_MACHINE=at.pc", "c:") + " > screen.txt");
  ASSERT_EQ(reference.status, kFixedPcStatus) << reference.output;
  const std::vector<std::string> screen = linesOf(readFile(tree.path("screen.txt")));
  ASSERT_EQ(screen.size(), 25u);

  SptPane spt;
  ASSERT_TRUE(spt.run(24, 80, tree.root(), "SPACETAB_MACHINE=at.pc", "c:"));
  // While the banner runs the last row shows it, in place of the screen's row 24.
  const std::vector<std::string> top =
      withoutClock(std::vector<std::string>(screen.begin(), screen.begin() + 23));
  EXPECT_TRUE(eventually([&] {
    const std::vector<std::string> rows = withoutClock(spt.rows());
    return std::vector<std::string>(rows.begin(), rows.begin() + 23) == top &&
           rows[23].find("how much room") != std::string::npos;
  })) << ::testing::PrintToString(spt.rows());
  // Nothing scrolled off the top: no line went into the terminal's history.
  EXPECT_EQ(spt.display("#{history_size}"), "0");
  spt.sendKeys("x");
  EXPECT_EQ(spt.status(), kFixedPcStatus);
  // The screen stays, with the clock's cells blank, and the shell's line starts below its last
  // row: the screen scrolled up by one for it, and once more as the line wrapped.
  const std::vector<std::string> after = spt.rows();
  for (size_t row = 0; row + 2 < after.size(); ++row)
    EXPECT_EQ(after[row], screen[row + 2]) << "row " << row + 1;
  EXPECT_TRUE(after[22].starts_with("XY")) << after[22];
  expectTerminalGivenBack(spt);
}

}  // namespace
}  // namespace spt::test
