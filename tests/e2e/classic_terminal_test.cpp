// The built spt in the classic 80 x 24 terminal (xterm's default size), as tmux panes show it:
// while the banner runs the last row shows the banner, at every other moment the screen's row
// 24; and the shell's line comes below the last row shown. Goldens of the pane under
// tests/golden/pane_80x24_<case>/ (banner.txt, handback.txt: 24 lines with the clock blanked);
// UPDATE_GOLDEN=1 rewrites them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "e2e/spt_pane.h"
#include "support/control_text.h"
#include "support/shell.h"
#include "support/temp_tree.h"

namespace spt::test {
namespace {

// A banner step of 40 ticks (2.2 s): long enough to catch the first one, short enough that a
// key ends the run soon.
const std::string kBanner = "BO=2\nDE=40\n";

// Six drives of different sizes: table lines on rows 7-12, bar lines on 16-21.
std::string sixDrivePc() {
  std::string pc = std::string(kFixedPc);
  const char* labels[] = {"DATA", "WORK", "BACKUP", "MUSIC", "GAMES"};
  for (int i = 0; i < 5; ++i)
    pc += std::string("[drive ") + char('D' + i) + "]\nlabel = " + labels[i] +
          "\nsector = 512\ncluster = 8\ntotal = " + std::to_string(10000 * (i + 1)) +
          "\navailable = " + std::to_string(2000 * (i + 1) + 1500 * i) + "\n";
  return pc;
}

struct PaneCase {
  const char* name;
  std::string profile;
  std::string control;
  const char* argument;
};

void PrintTo(const PaneCase& c, std::ostream* os) {
  *os << c.name;
}

// The rows against the golden file, naming the first row that differs.
::testing::AssertionResult matchesPaneGolden(const std::vector<std::string>& rows,
                                             const std::string& name, const std::string& file) {
  const std::filesystem::path path =
      std::filesystem::path(SPT_TEST_DIR) / "golden" / ("pane_80x24_" + name) / file;
  if (const char* update = std::getenv("UPDATE_GOLDEN"); update && std::string(update) == "1") {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    for (const std::string& row : rows)
      out << row << "\n";
    return ::testing::AssertionSuccess();
  }
  const std::vector<std::string> expected = linesOf(readFile(path.string()));
  if (expected.empty())
    return ::testing::AssertionFailure() << "no golden " << path << " (UPDATE_GOLDEN=1 writes it)";
  for (size_t row = 0; row < std::max(expected.size(), rows.size()); ++row) {
    const std::string want = row < expected.size() ? expected[row] : "(none)";
    const std::string got = row < rows.size() ? rows[row] : "(none)";
    if (want != got)
      return ::testing::AssertionFailure()
             << path << ": row " << row + 1 << " differs\n  golden: " << want
             << "\n  pane:   " << got;
  }
  return ::testing::AssertionSuccess();
}

class ClassicTerminal : public ::testing::TestWithParam<PaneCase> {
 protected:
  void SetUp() override {
    if (!installed("tmux")) GTEST_SKIP() << "tmux is missing";
  }
};

TEST_P(ClassicTerminal, TheLastRowShowsTheBannerWhileItRunsAndRow24Otherwise) {
  const PaneCase& c = GetParam();
  TempTree tree;
  tree.file("at.pc", c.profile);
  tree.file("SPACETAB.CTL", c.control);
  SptPane spt;
  ASSERT_TRUE(spt.run(24, 80, tree.root(), "SPACETAB_MACHINE=at.pc", c.argument));
  ASSERT_TRUE(eventually([&] { return spt.rows()[23].find("how much room") != std::string::npos; }))
      << ::testing::PrintToString(spt.rows());
  EXPECT_TRUE(matchesPaneGolden(withoutClock(spt.rows()), c.name, "banner.txt"));
  EXPECT_EQ(spt.display("#{history_size}"), "0") << "nothing scrolled off the top";
  spt.sendKeys("x");
  ASSERT_NE(spt.status(), -1);
  EXPECT_TRUE(matchesPaneGolden(spt.rows(), c.name, "handback.txt"));
  EXPECT_EQ(spt.standardError(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Runs, ClassicTerminal,
    ::testing::Values(
        PaneCase{"one_drive", std::string(kFixedPc), controlText('C') + kBanner, "c:"},
        PaneCase{"six_drives", sixDrivePc(), controlText('H') + kBanner, ""},
        // Drive D: of no size: the trap's message on row 24.
        PaneCase{"error_on_row_24",
                 std::string(kFixedPc) + "[drive D]\nlabel = EMPTY\ntotal = 0\navailable = 0\n",
                 controlText('D') + kBanner, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Smaller than 80 x 24: the screen shows what fits, and one line on standard error says so at
// the hand-back; 80 x 24 and larger say nothing.
TEST(SmallTerminals, SayTheSizeTheScreenNeedsAtTheHandBack) {
  if (!installed("tmux")) GTEST_SKIP() << "tmux is missing";
  struct Case {
    int rows, columns;
    const char* err;
  };
  const Case cases[] = {
      {20, 60, "spt: the screen needs 80 x 24; this terminal was 60 x 20\n"},
      {30, 79, "spt: the screen needs 80 x 24; this terminal was 79 x 30\n"},
      {23, 100, "spt: the screen needs 80 x 24; this terminal was 100 x 23\n"},
      {24, 80, ""},
      {26, 90, ""},
  };
  TempTree tree;
  tree.file("at.pc", std::string(kFixedPc));
  tree.file("SPACETAB.CTL", controlText('C') + "BO=2\nDE=01\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.columns) + " x " + std::to_string(c.rows));
    SptPane spt;
    ASSERT_TRUE(spt.run(c.rows, c.columns, tree.root(), "SPACETAB_MACHINE=at.pc", "c:"));
    EXPECT_EQ(spt.status(), kFixedPcStatus);
    EXPECT_EQ(spt.standardError(), c.err);
  }
}

}  // namespace
}  // namespace spt::test
