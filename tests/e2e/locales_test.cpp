// The built spt in locales whose character set is not UTF-8 (LC_ALL=C, LC_ALL=POSIX, and an
// ISO-8859-1 locale made with localedef for the test): no byte it writes is above 0x7F, on a
// terminal (tmux, every byte it was sent recorded) or down a pipe, and the screen still shows
// its boxes and two kinds of bar cell; names from the machine come as \xNN.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "e2e/spt_pane.h"
#include "support/control_text.h"
#include "support/shell.h"
#include "support/temp_tree.h"

namespace spt::test {
namespace {

// The first byte above 0x7F and where it is, or "" when there is none.
std::string highByte(const std::string& bytes) {
  const auto at =
      std::find_if(bytes.begin(), bytes.end(), [](char c) { return uint8_t(c) > 0x7F; });
  if (at == bytes.end()) return "";
  return "byte " + std::to_string(uint8_t(*at)) + " at " + std::to_string(at - bytes.begin());
}

class Locales : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    tree_.file("at.pc", std::string(kFixedPc));
    tree_.file("SPACETAB.CTL", controlText('C', {"BO=2", "DE=40"}));
    const std::string locales = tree_.dir("locales");
    // ISO-8859-1 is on no machine by default: made here, without root, for LOCPATH.
    const ShellResult made =
        shell("localedef -i en_US -f ISO-8859-1 " + quote(locales) + "/en_US.ISO-8859-1 2>&1");
    if (made.status != 0 && made.status != 1)
      GTEST_SKIP() << "localedef cannot make en_US.ISO-8859-1 (the locales package): "
                   << made.output;
    env_ = std::string(GetParam()) == "latin1"
               ? "LOCPATH=" + quote(locales) + " LC_ALL=en_US.ISO-8859-1"
               : std::string("LC_ALL=") + GetParam();
    // The locale must be what it says, or the test shows nothing.
    ASSERT_EQ(shell("env " + env_ + " locale charmap 2>/dev/null").output,
              std::string(GetParam()) == "latin1" ? "ISO-8859-1\n" : "ANSI_X3.4-1968\n");
  }

  TempTree tree_;
  std::string env_;
};

TEST_P(Locales, ThroughAPipeTheScreenIsAsciiWithBoxesAndTwoKindsOfBarCell) {
  const ShellResult run =
      shell("cd " + quote(tree_.root()) + " && " + std::string(kHangGuard) +
            sptCommand(env_ + " SPACETAB_MACHINE=at.pc", "c:") + " </dev/null >out.txt");
  EXPECT_EQ(run.status, kFixedPcStatus) << run.output;
  const std::string out = readFile(tree_.path("out.txt"));
  EXPECT_EQ(highByte(out), "");
  const std::vector<std::string> rows = linesOf(out);
  ASSERT_EQ(rows.size(), 25u) << out;
  // Style 2's double lines: corners +, edges = and |.
  EXPECT_EQ(rows[3].substr(0, 52), "+" + std::string(50, '=') + "+");
  EXPECT_EQ(rows[4].substr(0, 6), "| Disk");
  // 61.7% free: 31 free cells and 19 used ones, then the legend's two.
  EXPECT_EQ(cells(rows[15], 18, 50), std::string(31, '#') + std::string(19, '%'));
  EXPECT_EQ(rows[22], "                 # Free Space                          % Used Space");
}

TEST_P(Locales, OnATerminalEveryByteIsAsciiAndThePaneShowsBoxesAndBarCells) {
  if (!installed("tmux")) GTEST_SKIP() << "tmux is missing";
  Tmux pane;
  // A moment's wait, so that every byte spt writes is recorded.
  ASSERT_TRUE(pane.start(25, 80,
                         "cd " + quote(tree_.root()) + " && sleep 1 && " +
                             sptCommand(env_ + " TERM=xterm SPACETAB_MACHINE=at.pc", "c:")));
  shell(pane.tmux("pipe-pane -o -t t " + quote("cat > " + quote(tree_.path("sent.bin")))));
  ASSERT_TRUE(eventually([&] { return pane.shows("how much room"); }))
      << ::testing::PrintToString(pane.rows());
  // tmux shows the line-drawing set between SO and SI, reverse video as SGR 7.
  const std::vector<std::string> shown =
      linesOf(shell(pane.tmux("capture-pane -p -e -t t")).output);
  ASSERT_GE(shown.size(), 23u);
  EXPECT_TRUE(shown[3].starts_with("\x0el" + std::string(50, 'q') + "k")) << shown[3];
  EXPECT_NE(shown[15].find("\x1b[7m"), std::string::npos) << shown[15];  // the free cells
  EXPECT_NE(shown[15].find("\x0e" + std::string(19, 'a')), std::string::npos) << shown[15];
  EXPECT_NE(shown[22].find("\x1b[7m"), std::string::npos) << shown[22];  // and the legend's
  EXPECT_NE(shown[22].find("\x0e"
                           "a"),
            std::string::npos)
      << shown[22];
  pane.sendKeys("x");
  EXPECT_EQ(pane.status(), kFixedPcStatus);
  const std::string sent = readFile(tree_.path("sent.bin"));
  EXPECT_NE(sent.find("\x1b(0"), std::string::npos);
  EXPECT_EQ(highByte(sent), "");
  // The line-drawing set is left before the shell gets the terminal back.
  EXPECT_GT(sent.rfind("\x1b(B"), sent.rfind("\x1b(0"));
}

TEST_P(Locales, NamesFromTheMachineAreEscapedOutsideTheScreen) {
  const std::string dir = tree_.dir("caf\xc3\xa9");
  const std::string drives = "SPACETAB_DRIVES=" + quote("C=" + dir);
  const auto run = [&](const std::string& arguments) {
    return shell("cd " + quote(tree_.root()) + " && " + std::string(kHangGuard) +
                 sptCommand(env_ + " " + drives, arguments) + " </dev/null 2>&1");
  };
  const std::string shownDir = tree_.path("caf\\xC3\\xA9");
  const ShellResult list = run("--list --output=target");
  EXPECT_EQ(list.output, "Directory\n" + shownDir + "\n");
  const ShellResult check = run("--check C:");
  EXPECT_TRUE(check.output.starts_with("SPT DISK OK - C: " + shownDir + " ")) << check.output;
  EXPECT_EQ(highByte(check.output), "");
  const ShellResult missing = run("./nowhere-\xc3\xa9");
  EXPECT_EQ(missing.output, "spt: ./nowhere-\\xC3\\xA9: No such file or directory\n");
  // The JSON document is data, in UTF-8 whatever the locale.
  const ShellResult json = run("--json C:");
  EXPECT_NE(json.output.find("\"directory\": \"" + dir + "\""), std::string::npos) << json.output;
}

INSTANTIATE_TEST_SUITE_P(NoUtf8, Locales, ::testing::Values("C", "POSIX", "latin1"),
                         [](const auto& info) { return std::string(info.param); });

// On a terminal --list shortens a long name with three dots, its escapes counted in its width.
TEST(AsciiListing, ShortensWithThreeDots) {
  if (!installed("tmux")) GTEST_SKIP() << "tmux is missing";
  TempTree tree;
  const std::string longName =
      tree.dir("caf\xc3\xa9" + std::string(70, 'a') + "/" + std::string(20, 'z'));
  SptPane pane;
  ASSERT_TRUE(pane.run(10, 60, tree.root(), "LC_ALL=C SPACETAB_DRIVES=" + quote("C=" + longName),
                       "--list --output=target,pcent"));
  ASSERT_EQ(pane.status(), 0) << pane.standardError();
  const std::vector<std::string> rows = pane.rows();
  EXPECT_TRUE(rows[1].starts_with("/")) << rows[1];
  EXPECT_NE(rows[1].find("...a"), std::string::npos) << rows[1];
  EXPECT_NE(rows[1].find("a/" + std::string(20, 'z')), std::string::npos) << "its end: " << rows[1];
  EXPECT_TRUE(rows[1].ends_with("%")) << "the line fits the pane: " << rows[1];
  EXPECT_EQ(highByte(rows[1]), "");
}

// A UTF-8 locale keeps the screen's glyphs; one that is named but not installed is taken at
// its name's word, a name of the character set alone too (what macOS sends over ssh).
TEST(Utf8Locales, KeepTheGlyphs) {
  TempTree tree;
  tree.file("at.pc", std::string(kFixedPc));
  for (const char* locale : {"C.UTF-8", "en_US.UTF-8", "xx_YY.utf8", "UTF-8", "utf8@euro"}) {
    const ShellResult run =
        shell("cd " + quote(tree.root()) + " && " +
              sptCommand(std::string("LC_ALL=") + locale + " SPACETAB_MACHINE=at.pc", "c:") +
              " </dev/null");
    EXPECT_NE(run.output.find("\xe2\x94\x8c\xe2\x94\x80"), std::string::npos)
        << locale << run.output;
  }
}

}  // namespace
}  // namespace spt::test
