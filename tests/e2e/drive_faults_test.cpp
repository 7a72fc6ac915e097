// The built spt against drives and files that fail: a file system that never answers, a drive's
// directory removed while spt waits at a prompt, a control file that cannot be read. Each run
// must end, with the message or the defaults the user is promised and the terminal given back.
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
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

class DriveFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!installed("tmux")) GTEST_SKIP() << "tmux is not installed";
  }
};

// A query that never answers is given up after 2 s; the whole run, with a banner of 31 short
// steps, takes a few seconds, and must take well under kWellWithin. Without the bound it would
// never end: the test waits kRunLimit for it.
constexpr auto kRunLimit = 60s;
constexpr auto kWellWithin = 30s;

TEST_F(DriveFaults, ADriveThatNeverAnswersIsNotReadyAndTheRangeGoesOn) {
  TempTree tree;
  tree.file("SPACETAB.CTL", test::controlText('E', {"BO=2", "DE=01"}));
  const std::string drives = "C=" + tree.dir("c") + ";D=" + tree.dir("d") + ";E=" + tree.dir("e");
  const int before = statusOfFreeSpace(tree.path("e"));
  SptPane spt;
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(
      spt.run(25, 80, tree.root(), "SPACETAB_TEST_STALL=D SPACETAB_DRIVES=" + quote(drives), ""));
  const int status = spt.status(kRunLimit);
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_NE(status, -1) << "the run never ended";
  EXPECT_LT(took, kWellWithin);

  const std::vector<std::string> rows = spt.firstRows();
  // The drive table: C, the message on D's line, E.
  EXPECT_NE(rows[6].find(" C: "), std::string::npos) << rows[6];
  EXPECT_EQ(cells(rows[7], 3, 47), notReady("D")) << rows[7];
  EXPECT_NE(rows[8].find(" E: "), std::string::npos) << rows[8];
  // The bar chart: the same in D's row, and E after it.
  EXPECT_NE(rows[15].find(" C: "), std::string::npos) << rows[15];
  EXPECT_EQ(cells(rows[16], 20, 47), notReady("D")) << rows[16];
  EXPECT_NE(rows[17].find(" E: "), std::string::npos) << rows[17];
  // The status is E's, the last drive queried.
  EXPECT_TRUE(isStatusOfFreeSpace(status, tree.path("e"), before));
  EXPECT_EQ(spt.standardError(), "");
  // The helper that was left waiting for D is gone too.
  EXPECT_TRUE(eventually([&] { return spt.leftovers().empty(); }))
      << ::testing::PrintToString(spt.leftovers());
  expectTerminalGivenBack(spt);
}

TEST_F(DriveFaults, TheDriveOfTheControlFileNeverAnswers) {
  // Working on a hung mount: looking for the control file there is given up, before any drive
  // is chosen; the message has no letter and no drive was queried, so the status is 1.
  TempTree tree;
  tree.file("c/SPACETAB.CTL", test::controlText('C', {"BO=2", "DE=01"}));
  SptPane spt;
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(spt.run(25, 80, tree.path("c"),
                      "SPACETAB_TEST_STALL=C SPACETAB_DRIVES=" + quote("C=" + tree.path("c")), ""));
  const int status = spt.status(kRunLimit);
  ASSERT_NE(status, -1) << "the run never ended";
  EXPECT_LT(std::chrono::steady_clock::now() - start, kWellWithin);
  EXPECT_EQ(status, 1);
  const std::vector<std::string> rows = spt.firstRows();
  EXPECT_EQ(cells(rows[0], 3, 46), notReady("")) << rows[0];
  EXPECT_EQ(cells(rows[14], 20, 46), notReady("")) << rows[14];
  expectTerminalGivenBack(spt);
}

TEST_F(DriveFaults, TheWorkingDriveRemovedWhileAPromptWaits) {
  // spt runs in C's directory, which holds the control file; while the six-drive prompt waits
  // the directory is deleted (a stick pulled, a build directory cleaned). The walk then finds
  // C gone: "Invalid Drive", and the range goes on with D to H.
  TempTree tree;
  tree.file("c/SPACETAB.CTL", test::controlText('J', {"BO=2", "DE=01"}));
  std::string drives;
  for (char letter = 'C'; letter <= 'J'; ++letter)
    drives += std::string(1, letter) + "=" + tree.dir(std::string(1, char(letter + 32))) + ";";
  const int before = statusOfFreeSpace(tree.root());
  SptPane spt;
  ASSERT_TRUE(spt.run(25, 80, tree.path("c"), "SPACETAB_DRIVES=" + quote(drives), ""));
  ASSERT_TRUE(eventually([&] { return spt.shows("Temp change to six. Press Return/Enter"); }))
      << spt.standardError();
  std::filesystem::remove_all(tree.path("c"));
  spt.sendKeys("Enter");

  const int status = spt.status(kRunLimit);
  ASSERT_NE(status, -1) << "the run never ended";
  const std::vector<std::string> rows = spt.firstRows();
  EXPECT_EQ(cells(rows[15], 35, 13), "Invalid Drive") << rows[15];
  for (int i = 0; i < 5; ++i) {
    const std::string drive = " " + std::string(1, char('D' + i)) + ": ";
    EXPECT_NE(rows[size_t(6 + i)].find(drive), std::string::npos) << rows[size_t(6 + i)];
    EXPECT_NE(rows[size_t(16 + i)].find(drive), std::string::npos) << rows[size_t(16 + i)];
  }
  EXPECT_TRUE(isStatusOfFreeSpace(status, tree.root(), before));  // H's
  EXPECT_EQ(spt.standardError(), "");
  expectTerminalGivenBack(spt);
}

TEST(DriveFaultsWithoutATerminal, TheWorkingDirectoryRemovedBeforeTheStart) {
  // A shell left in a directory that has since been deleted: spt cannot name its working
  // directory, so it works from the top of drive C, whose control file it finds there.
  TempTree tree;
  tree.file("c/SPACETAB.CTL", test::controlText('C', {"BO=2", "DE=01"}));
  const std::string gone = tree.dir("c/gone");
  const int before = statusOfFreeSpace(tree.path("c"));
  const ShellResult result = shell(
      "cd " + quote(gone) + " && rmdir " + quote(gone) + " && printf x | " +
      std::string(kHangGuard) + sptCommand("SPACETAB_DRIVES=" + quote("C=" + tree.path("c")), "") +
      " > " + quote(tree.path("screen.txt")) + " 2> " + quote(tree.path("stderr.txt")));
  EXPECT_TRUE(isStatusOfFreeSpace(result.status, tree.path("c"), before)) << result.output;
  EXPECT_EQ(readFile(tree.path("stderr.txt")), "");
  const std::vector<std::string> rows = linesOf(readFile(tree.path("screen.txt")));
  ASSERT_EQ(rows.size(), 25u);
  EXPECT_EQ(cells(rows[3], 1, 1), "\xE2\x95\x94") << "the control file at C's top, BO=2";
  EXPECT_EQ(cells(rows[14], 18, 4), "C:\\ ") << rows[14];
  EXPECT_NE(rows[15].find(" C: "), std::string::npos) << rows[15];
}

// An unreadable control file is no control file: the next place is looked at, and with none
// the defaults hold, with single-line borders. root reads every file, so then spt runs as an
// unprivileged user.
struct Unreadable {
  const char* name;
  const char* unreadable;     // the control file that cannot be read, in the working directory
  const char* readable;       // another one, at the top of drive C ("" for none)
  const char* topLeftCorner;  // of the drive table's window, in UTF-8
};
// Shown in the test's name and in its failures.
void PrintTo(const Unreadable& place, std::ostream* os) {
  *os << place.name;
}
class UnreadableControlFile : public ::testing::TestWithParam<Unreadable> {};

TEST_P(UnreadableControlFile, IsNotUsed) {
  const Unreadable c = GetParam();
  std::string asUser;
  if (geteuid() == 0) {
    if (!installed("setpriv")) GTEST_SKIP() << "setpriv is not installed";
    asUser = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    if (shell(asUser + "true").status != 0) GTEST_SKIP() << "cannot change to an unprivileged user";
  }
  TempTree tree;
  // A range of three drives, if it were read.
  const std::string controlFile =
      tree.file(c.unreadable, test::controlText('E', {"BO=2", "DE=01"}));
  if (*c.readable) tree.file(c.readable, test::controlText('C', {"BO=2", "DE=01"}));
  const std::string workDir = std::filesystem::path(controlFile).parent_path();
  namespace fs = std::filesystem;
  for (fs::path d = workDir; d.string().size() >= tree.root().size(); d = d.parent_path())
    fs::permissions(d, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                           fs::perms::others_read | fs::perms::others_exec);
  fs::permissions(controlFile, fs::perms::none);
  if (shell(asUser + "test -r " + quote(controlFile)).status == 0)
    GTEST_SKIP() << "the file stays readable for this user";
  if (shell(asUser + "test -x " + quote(SPT_BINARY)).status != 0)
    GTEST_SKIP() << "the unprivileged user cannot run " << SPT_BINARY;

  const std::string driveDir = tree.path("c");
  const int before = statusOfFreeSpace(driveDir);
  // Output to a file: nobody watches, so nothing waits.
  const ShellResult result =
      shell("cd " + quote(workDir) + " && " + std::string(kHangGuard) + asUser +
            sptCommand("SPACETAB_DRIVES=" + quote("C=" + driveDir), "") + " > " +
            quote(tree.path("screen.txt")) + " 2> " + quote(tree.path("stderr.txt")));
  EXPECT_TRUE(isStatusOfFreeSpace(result.status, driveDir, before)) << result.output;
  EXPECT_EQ(readFile(tree.path("stderr.txt")), "");
  const std::vector<std::string> rows = linesOf(readFile(tree.path("screen.txt")));
  ASSERT_EQ(rows.size(), 25u);
  // The current drive alone, with the hint: no range was read.
  EXPECT_EQ(rows[0].substr(0, texts::kUsageLine.size()), texts::kUsageLine);
  EXPECT_EQ(cells(rows[3], 1, 1), c.topLeftCorner) << rows[3];
  EXPECT_NE(rows[6].find(" C: "), std::string::npos);
  EXPECT_EQ(rows[7].find(" D: "), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Places, UnreadableControlFile,
                         ::testing::Values(Unreadable{"TheOnlyOneGivesTheDefaults",
                                                      "c/SPACETAB.CTL", "", "\xE2\x94\x8C"},
                                           Unreadable{"TheOneAtTheTopOfTheDriveIsUsed",
                                                      "c/work/SPACETAB.CTL", "c/SPACETAB.CTL",
                                                      "\xE2\x95\x94"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace spt::test
