// The built spt handing the terminal back to an interactive bash: what is typed after the key
// that ends the run reaches the shell, and the shell's lines start below the report, never on a
// row of its text.
#include <gtest/gtest.h>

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
const std::string kSlowBanner = controlText('C', {"BO=2", "DE=20"});

// The fixed PC with a second drive of no size, whose percentage fails: the trap's message
// stands on row 24.
const std::string kFailingDrivePc =
    std::string(kFixedPc) + "[drive D]\nlabel = EMPTY\ntotal = 0\navailable = 0\n";

class BackToTheShell : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!installed("tmux") || !installed("bash")) GTEST_SKIP() << "tmux or bash is missing";
    tree_.file("at.pc", std::string(kFixedPc));
    tree_.file("failing.pc", kFailingDrivePc);
    ASSERT_TRUE(bash_.start(25, 80, tree_.root()));
    bash_.type("cd " + quote(tree_.root()) + " && clear");
    ASSERT_TRUE(eventually([&] { return bash_.rows()[0] == "$"; }));
  }
  /// The screen the same run writes to a pipe: what the terminal's rows 1-24 must keep.
  std::vector<std::string> screenAsText(const std::string& machine, const std::string& control) {
    tree_.file("SPACETAB.CTL", control);
    const ShellResult result =
        shell("cd " + quote(tree_.root()) + " && " + std::string(kHangGuard) +
              sptCommand("SPACETAB_MACHINE=" + machine, "") + " </dev/null > screen.txt");
    EXPECT_NE(result.status, 137) << result.output;
    return linesOf(readFile(tree_.path("screen.txt")));
  }
  /// Whether some row of the pane is exactly the text.
  bool showsLine(const std::string& text) const {
    for (const std::string& row : bash_.rows())
      if (row == text) return true;
    return false;
  }

  TempTree tree_;
  BashPane bash_;
};

struct TypeAhead {
  const char* name;
  const char* argument;
  std::vector<const char*> keys;  // the keys that end the run (tmux key names)
};
// Shown in the test's name and in its failures.
void PrintTo(const TypeAhead& c, std::ostream* os) {
  *os << c.name;
}
class TypeAheadReachesTheShell : public BackToTheShell,
                                 public ::testing::WithParamInterface<TypeAhead> {};

TEST_P(TypeAheadReachesTheShell, AfterTheKeyThatEndsTheRun) {
  const TypeAhead c = GetParam();
  tree_.file("SPACETAB.CTL", kSlowBanner);
  bash_.type(sptCommand("SPACETAB_MACHINE=at.pc", c.argument));
  const std::string waitingFor = std::string(c.argument) == "/H"
                                     ? std::string(texts::kHelpEnd.substr(0, 19))
                                     : "how much room";
  ASSERT_TRUE(eventually([&] { return bash_.shows(waitingFor); }))
      << ::testing::PrintToString(bash_.rows());
  // All typed at once, while spt still runs.
  for (const char* key : c.keys)
    bash_.sendKeys(key);
  bash_.type("echo typed");
  // The shell ran the line that was typed ahead: its output stands on a line of its own.
  EXPECT_TRUE(eventually([&] { return showsLine("typed"); }))
      << ::testing::PrintToString(bash_.rows());
  EXPECT_TRUE(bash_.shows("$ echo typed")) << ::testing::PrintToString(bash_.rows());
}

INSTANTIATE_TEST_SUITE_P(Keys, TypeAheadReachesTheShell,
                         ::testing::Values(TypeAhead{"Letter", "c:", {"x"}},
                                           TypeAhead{"CursorKey", "c:", {"Up"}},
                                           TypeAhead{"FunctionKey", "c:", {"F5"}},
                                           TypeAhead{"Character", "c:", {"-l \xC3\xA9"}},
                                           TypeAhead{"HelpScreenThenBanner", "/H", {"x", "y"}}),
                         [](const auto& info) { return std::string(info.param.name); });

struct Ending {
  const char* name;
  const char* machine;
  std::string control;
  const char* key;  // "" when the banner runs out by itself
};
// Shown in the test's name and in its failures.
void PrintTo(const Ending& c, std::ostream* os) {
  *os << c.name;
}
class ShellLinesBelowTheReport : public BackToTheShell,
                                 public ::testing::WithParamInterface<Ending> {};

TEST_P(ShellLinesBelowTheReport, RowsOneToTwentyFourStayAndTheBannerRowIsCleared) {
  const Ending c = GetParam();
  const std::vector<std::string> expected = screenAsText(c.machine, c.control);
  ASSERT_EQ(expected.size(), 25u);
  bash_.type(sptCommand(std::string("SPACETAB_MACHINE=") + c.machine, "") + "; echo ended");
  if (*c.key != 0) {
    ASSERT_TRUE(eventually([&] { return bash_.shows("how much room"); }));
    bash_.sendKeys(c.key);
  }
  ASSERT_TRUE(eventually([&] { return showsLine("ended"); }, 30s))
      << ::testing::PrintToString(bash_.rows());
  // The prompt came on row 25, where the banner was, and the shell's output went below it.
  bash_.type("echo hi");
  ASSERT_TRUE(eventually([&] { return bash_.rows()[24] == "$"; }))
      << ::testing::PrintToString(bash_.rows());
  // Every line from the top of the history: the report's 24 rows, then the shell's alone. (The
  // command line above the report may have gone into the history when spt cleared the screen.)
  const std::vector<std::string> lines = bash_.firstRows(40);
  size_t top = 0;
  while (top < lines.size() && lines[top] != expected[0])
    ++top;
  ASSERT_LE(top + 28, lines.size()) << ::testing::PrintToString(lines);
  const std::vector<std::string> report(lines.begin() + long(top), lines.begin() + long(top) + 24);
  EXPECT_EQ(withoutClock(report), withoutClock({expected.begin(), expected.begin() + 24}));
  const std::vector<std::string> after(lines.begin() + long(top) + 24,
                                       lines.begin() + long(top) + 28);
  EXPECT_EQ(after, (std::vector<std::string>{"ended", "$ echo hi", "hi", "$"}));
}

INSTANTIATE_TEST_SUITE_P(Runs, ShellLinesBelowTheReport,
                         ::testing::Values(Ending{"EndedByAKey", "at.pc", kSlowBanner, "x"},
                                           Ending{"BannerRanOut", "at.pc",
                                                  controlText('C', {"BO=2", "DE=01"}), ""},
                                           Ending{"ErrorOnRow24", "failing.pc",
                                                  controlText('D', {"BO=2", "DE=01"}), ""}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace spt::test
