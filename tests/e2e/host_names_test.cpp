// The built spt on directories and labels of today's Linux: a working directory of 90
// characters, one whose name holds every control code the console acts on, an ext4 label with a
// form feed and a bell, a drive of no size whose error lands on row 24, and a file whose name
// spells the control file's with an overlong dot. Each final screen,
// written as text to a file, must be whole: the title on row 1, every frame corner in place,
// nothing scrolled, and no byte below 32 but the line ends.
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "driver/texts.h"
#include "e2e/spt_pane.h"
#include "support/control_text.h"
#include "support/screen_text.h"
#include "support/shell.h"
#include "support/temp_tree.h"
#include "support/tmux.h"

namespace spt::test {
namespace {

// One drive and a delay of one tick: the banner left alone takes 1.7 s.
const std::string kQuickRun = test::controlText('C', {"BO=1", "DE=01"});

// The codes the console would act on: bell, tab, line feed, home, form feed, carriage return
// and the four cursor moves.
const std::string kActingCodes = "\x07\x09\x0A\x0B\x0C\x0D\x1C\x1D\x1E\x1F";
// Their glyphs: • ○ ◙ ♂ ♀ ♪ ∟ ↔ ▲ ▼.
constexpr std::string_view kActingGlyphs =
    "\u2022\u25CB\u25D9\u2642\u2640\u266A\u221F\u2194\u25B2\u25BC";

struct Screen {
  int status = -1;
  std::string text;
  std::vector<std::string> rows;
  std::string standardError;
};

// spt with the arguments, run from workDir with drive C at drive, its screen written to a file.
Screen runFrom(const TempTree& tree, const std::string& workDir, const std::string& drives,
               const std::string& arguments) {
  const std::string out = tree.path("screen.txt");
  const std::string err = tree.path("stderr.txt");
  Screen screen;
  screen.status = shell("cd " + quote(workDir) + " && " + std::string(kHangGuard) +
                        sptCommand("SPACETAB_DRIVES=" + quote(drives), arguments) +
                        " </dev/null > " + quote(out) + " 2> " + quote(err))
                      .status;
  screen.text = readFile(out);
  screen.rows = linesOf(screen.text);
  screen.standardError = readFile(err);
  return screen;
}

// The title and the corners of the three windows (single lines), the table window's bottom
// border on tableBottom and the bar chart window's on barBottom.
::testing::AssertionResult isWhole(const Screen& screen, int tableBottom, int barBottom) {
  if (!isPlainScreen(screen.text)) return isPlainScreen(screen.text);
  if (screen.rows.size() != 25) return ::testing::AssertionFailure() << "not 25 rows";
  const auto row = [&](int r) { return screen.rows[size_t(r - 1)]; };
  if (cells(row(1), 62, 14) != texts::kTitle)
    return ::testing::AssertionFailure() << "no title on row 1: " << row(1);
  for (const test::ExpectedCell& c : test::windowCorners(tableBottom, barBottom)) {
    if (cells(row(c.row), c.column, 1) != c.glyph)
      return ::testing::AssertionFailure()
             << "no corner at (" << c.row << ", " << c.column << "): " << row(c.row);
  }
  return ::testing::AssertionSuccess();
}

TEST(HostNames, ALongWorkingDirectoryIsShortenedOnRow15) {
  TempTree tree;
  const std::string below =
      "projects/" + std::string(39, 'a') + "/" + std::string(30, 'b') + "/src/report";
  ASSERT_EQ(below.size(), 90u);
  tree.file("c/" + below + "/SPACETAB.CTL", std::string(kQuickRun));
  const Screen screen = runFrom(tree, tree.path("c/" + below), "C=" + tree.path("c"), "c:");
  EXPECT_TRUE(isWhole(screen, 8, 19)) << screen.text;
  ASSERT_EQ(screen.rows.size(), 25u);
  const std::string shown = "C:\\projects\\...\\src\\report";
  EXPECT_EQ(cells(screen.rows[14], 18, int(shown.size()) + 1), shown + " ") << screen.rows[14];
  EXPECT_EQ(cells(screen.rows[14], 68, 5), "%Free");
  EXPECT_EQ(screen.standardError, "");
}

TEST(HostNames, ControlCodesInTheDirectoryShowAsGlyphs) {
  TempTree tree;
  const std::string name = "n" + kActingCodes + "e";
  tree.file("c/" + name + "/SPACETAB.CTL", std::string(kQuickRun));
  const Screen screen = runFrom(tree, tree.path("c/" + name), "C=" + tree.path("c"), "c:");
  EXPECT_TRUE(isWhole(screen, 8, 19)) << screen.text;
  ASSERT_EQ(screen.rows.size(), 25u);
  EXPECT_EQ(cells(screen.rows[14], 18, 15), "C:\\n" + std::string(kActingGlyphs) + "e")
      << screen.rows[14];
  EXPECT_EQ(cells(screen.rows[14], 3, 13), "Vol Label/Drv") << "nothing cleared";
  EXPECT_EQ(screen.standardError, "");
}

TEST(HostNames, ControlCodesInTheDirectoryShowAsGlyphsInATerminal) {
  if (!installed("tmux")) GTEST_SKIP() << "tmux is not installed";
  TempTree tree;
  tree.file("c/n" + kActingCodes + "e/SPACETAB.CTL", std::string(kQuickRun));
  Tmux pane;
  // The shell finds the directory by a pattern, so no control code goes through tmux itself.
  ASSERT_TRUE(pane.start(25, 80,
                         "cd " + quote(tree.path("c")) + " && cd n*e && " +
                             sptCommand("SPACETAB_DRIVES=" + quote("C=" + tree.path("c")), "c:"),
                         false));
  ASSERT_NE(pane.status(std::chrono::seconds(60)), -1) << "the run never ended";
  const std::vector<std::string> rows = pane.rows();
  ASSERT_EQ(rows.size(), 25u);
  EXPECT_EQ(cells(rows[0], 62, 14), texts::kTitle) << rows[0];
  EXPECT_EQ(cells(rows[14], 18, 15), "C:\\n" + std::string(kActingGlyphs) + "e") << rows[14];
  EXPECT_EQ(cells(rows[14], 3, 13), "Vol Label/Drv");
  EXPECT_EQ(cells(rows[13], 1, 1), "\u250C");
  EXPECT_EQ(cells(rows[18], 80, 1), "\u2518");
}

TEST(HostNames, AZeroSizeDriveAfterAValidOneStaysOnRow24) {
  // /proc has no size: code 11, written where the legend left the cursor, (24, 1).
  TempTree tree;
  tree.file("c/SPACETAB.CTL", test::controlText('D', {"BO=1", "DE=01"}));
  const Screen screen = runFrom(tree, tree.path("c"), "C=" + tree.path("c") + ";D=/proc", "");
  EXPECT_TRUE(isWhole(screen, 9, 19)) << screen.text;
  ASSERT_EQ(screen.rows.size(), 25u);
  EXPECT_EQ(screen.rows[23], "Undefined Error              11");
  EXPECT_EQ(cells(screen.rows[17], 18, 2), "0%") << "the scale below D's row";
}

// An ext4 file system made and mounted for the test: needs root, mkfs.ext4 and a loop device.
TEST(HostNames, AControlFileNamedWithAnOverlongDotIsNotRead) {
  TempTree tree;
  const std::string range = test::controlText('D', {"BO=1", "DE=01"});
  // A dot in overlong forms (octal: C0 AE, E0 80 AE), which strict UTF-8 refuses.
  tree.file("c/SPACETAB\300\256CTL", range);
  tree.file("c/SPACETAB\340\200\256CTL", range);
  tree.dir("d");
  const std::string drives = "C=" + tree.path("c") + ";D=" + tree.path("d");
  const auto driveRows = [](const Screen& screen) {
    std::string letters;
    for (const std::string& row : screen.rows)
      if (cells(row, 4, 2) == "C:" || cells(row, 4, 2) == "D:") letters += cells(row, 4, 1);
    return letters;
  };
  const Screen odd = runFrom(tree, tree.path("c"), drives, "");
  EXPECT_EQ(driveRows(odd), "C") << "the default range, C: alone\n" << odd.text;
  EXPECT_EQ(odd.standardError, "");
  // The same text under the file's own name gives its range.
  tree.file("c/spacetab.ctl", range);
  const Screen read = runFrom(tree, tree.path("c"), drives, "");
  EXPECT_EQ(driveRows(read), "CD") << read.text;
}

class Ext4Label : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "mounting an ext4 image needs root";
    if (!installed("mkfs.ext4") || !installed("losetup"))
      GTEST_SKIP() << "mkfs.ext4 or losetup is not installed";
    if (shell("losetup -f >/dev/null 2>&1").status != 0) GTEST_SKIP() << "no free loop device";
    image_ = tree_.path("ext4.img");
    mount_ = tree_.dir("mnt");
    const std::string label =
        "A\x0C"
        "B\x07"
        "C";
    if (shell("truncate -s 8M " + quote(image_) + " && mkfs.ext4 -q -F -L " + quote(label) + " " +
              quote(image_))
            .status != 0)
      GTEST_SKIP() << "mkfs.ext4 failed";
    if (shell("mount -o loop " + quote(image_) + " " + quote(mount_) + " 2>&1").status != 0)
      GTEST_SKIP() << "the image could not be mounted on a loop device";
    mounted_ = true;
  }
  void TearDown() override {
    if (mounted_) shell("umount " + quote(mount_));
  }

  TempTree tree_;
  std::string image_, mount_;
  bool mounted_ = false;
};

TEST_F(Ext4Label, AFormFeedAndABellInTheLabelShowAsGlyphs) {
  tree_.file("mnt/SPACETAB.CTL", std::string(kQuickRun));
  const Screen screen = runFrom(tree_, mount_, "C=" + mount_, "c:");
  EXPECT_TRUE(isWhole(screen, 8, 19)) << screen.text;
  ASSERT_EQ(screen.rows.size(), 25u);
  EXPECT_EQ(cells(screen.rows[15], 3, 14), "A\u2640B\u2022C       C:") << screen.rows[15];
  EXPECT_EQ(screen.standardError, "");
}

}  // namespace
}  // namespace spt::test
