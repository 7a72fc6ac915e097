// The real build/spt: in a private tmux server, once on a simulated PC and once on a temporary
// directory of the host, a key ends the banner and the final screen (capture-pane) and the exit
// status are checked; without a terminal, --version, a faulty profile and the final screen as
// text. Waiting here is real (no simulated clock), so the pane is polled with a deadline.
#include <sys/statvfs.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "driver/texts.h"
#include "support/control_text.h"
#include "support/shell.h"
#include "support/temp_tree.h"
#include "support/tmux.h"

namespace spt {
namespace {

using test::quote;
using test::readFile;
using test::shell;
using test::ShellResult;

// spt in a private tmux server, run from the server's directory; its standard error is kept.
class SptInTmux : public test::Tmux {
 public:
  std::string dir() const { return Tmux::dir().root(); }
  void write(const std::string& name, const std::string& text) const {
    Tmux::dir().file(name, text);
  }

  /// Runs spt with the arguments and environment assignments in an 80 x 25 pane, from dir().
  bool start(const std::string& env, const std::string& arguments) {
    const std::string d = quote(dir());
    return Tmux::start(
        25, 80, "cd " + d + " && " + test::sptCommand(env, arguments) + " 2> " + d + "/stderr",
        false);
  }

  /// The pane's 25 rows as text.
  std::vector<std::string> screen() const { return rows(); }
  std::string standardError() const { return file("stderr"); }
};

// A delay of 20 ticks a banner step: left alone the banner would run for 34 s, longer than the
// wait for the exit status, so a status at all shows that the key ended it.
const std::string kSlowBanner = test::controlText('C', {"BO=2", "DE=20"});

std::string rotated(std::string_view text, size_t times) {
  std::string out(text);
  std::rotate(out.begin(), out.begin() + long(times % out.size()), out.end());
  return out;
}

class EndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::installed("tmux")) GTEST_SKIP() << "tmux is not installed";
  }

  // Waits for the composed screen and the banner, then ends the banner with a key.
  void endTheBanner(SptInTmux& spt) {
    ASSERT_TRUE(test::eventually([&] { return spt.shows(texts::kTitle); })) << spt.standardError();
    const std::string bannerStart(texts::kBannerText.substr(1, 20));
    ASSERT_TRUE(test::eventually([&] {
      return spt.screen()[24].find(bannerStart) != std::string::npos;
    })) << "no banner";
    spt.sendKeys("x");
  }
  // The banner stopped before its last pass.
  static void expectEndedByTheKey(const std::vector<std::string>& rows) {
    EXPECT_EQ(rows[24].find(rotated(texts::kBannerText, 31)), std::string::npos) << rows[24];
  }
};

TEST_F(EndToEnd, OnASimulatedPc) {
  SptInTmux spt;
  spt.write("at.pc",
            "[machine]\ndate = 1989-03-07\n[drive C]\nlabel = ENDTOEND\nsector = 1\n"
            "cluster = 1\ntotal = 200000\navailable = 123456\ndir = \\WORK\n");
  spt.write("SPACETAB.CTL", std::string(kSlowBanner));
  ASSERT_TRUE(spt.start("SPACETAB_MACHINE=" + quote(spt.dir() + "/at.pc"), "c:"));
  endTheBanner(spt);

  EXPECT_EQ(spt.status(), 123) << spt.standardError();
  EXPECT_EQ(spt.standardError(), "");
  const std::vector<std::string> rows = spt.screen();
  expectEndedByTheKey(rows);
  EXPECT_EQ(rows[1].substr(0, 33), " " + std::string(texts::kDistributionNotice));
  EXPECT_EQ(rows[2].substr(0, 33), " Today is Tuesday, March 07, 1989");
  EXPECT_NE(rows[0].find(texts::kTitle), std::string::npos);
  EXPECT_NE(rows[14].find("C:\\WORK"), std::string::npos);
  EXPECT_NE(rows[15].find("ENDTOEND"), std::string::npos);
  EXPECT_NE(rows[5].find("Miscellaneous"), std::string::npos);
  // The clock was switched off before the exit: its cells are blank.
  EXPECT_EQ(rows[2].substr(41, 10), std::string(10, ' '));
}

TEST_F(EndToEnd, OnADirectoryOfTheHost) {
  SptInTmux spt;
  spt.write("SPACETAB.CTL", std::string(kSlowBanner));
  // The exit status the directory's file system gives (it may move while spt runs).
  const auto expected = [&] {
    struct statvfs figures {};
    if (statvfs(spt.dir().c_str(), &figures) != 0) return -1;
    const double bytes = double(figures.f_bavail) * double(figures.f_frsize);
    const double code = bytes / 1000;
    return code < 1 ? 1 : code > 255 ? 255 : int(code);
  };
  const int before = expected();
  ASSERT_TRUE(spt.start("SPACETAB_DRIVES=" + quote("C=" + spt.dir()), ""));
  endTheBanner(spt);

  const int status = spt.status();
  const int after = expected();
  if (before == after) {
    EXPECT_EQ(status, before) << spt.standardError();
  } else {
    EXPECT_GE(status, 1);
    EXPECT_LE(status, 255);
  }
  const std::vector<std::string> rows = spt.screen();
  expectEndedByTheKey(rows);
  EXPECT_EQ(rows[0].substr(0, 56), texts::kUsageLine) << "the current drive, with the hint";
  EXPECT_NE(rows[14].find("C:\\"), std::string::npos);
  EXPECT_NE(rows[15].find("C:"), std::string::npos);
  EXPECT_EQ(rows[2].substr(41, 10), std::string(10, ' '));
}

// The entry point without a terminal: what it prints and the status it ends with.
TEST(EntryPoint, VersionPrintsAndDrawsNothing) {
  const ShellResult result = shell(quote(SPT_BINARY) + " --version </dev/null");
  EXPECT_EQ(result.output, "-= SPACETAB =- Version 2.01:a\n");
  EXPECT_EQ(result.status, 0);
}

TEST(EntryPoint, AFaultyProfileSaysSoAndDrawsNothing) {
  test::TempTree dir;
  dir.file("bad.pc", "[machine]\ncpu = 9\n");
  const ShellResult result = shell("SPACETAB_MACHINE=" + quote(dir.root() + "/bad.pc") + " " +
                                   quote(SPT_BINARY) + " </dev/null");
  EXPECT_EQ(result.output, dir.root() + "/bad.pc:2: bad value '9' for cpu: expected 1 to 4\n");
  EXPECT_EQ(result.status, 2);
}

TEST(EntryPoint, WithoutATerminalTheFinalScreenIsText) {
  // Output to a file, input closed: nothing to wait for, the banner runs its 31 short passes,
  // the drive map's complaint goes to standard error and the screen to standard output.
  test::TempTree dir;
  dir.file("at.pc",
           "[drive C]\nlabel = PIPED\nsector = 1\ncluster = 1\navailable = 42000\n"
           "total = 64000\n");
  dir.file("SPACETAB.CTL", test::controlText('C', {"BO=1", "DE=01"}));
  const ShellResult result = shell("(cd " + quote(dir.root()) + " && SPACETAB_MACHINE=at.pc " +
                                   "SPACETAB_DRIVES='C=/;E=relative' " + quote(SPT_BINARY) +
                                   " c: </dev/null >screen.txt 2>stderr.txt)");
  EXPECT_EQ(result.status, 42);
  EXPECT_EQ(readFile(dir.path("stderr.txt")),
            "spt: SPACETAB_DRIVES: \"E=relative\" gives no absolute directory (one starting with "
            "/); entry ignored\n");
  std::istringstream lines(readFile(dir.path("screen.txt")));
  std::vector<std::string> rows;
  for (std::string line; std::getline(lines, line);)
    rows.push_back(line);
  ASSERT_EQ(rows.size(), 25u);
  EXPECT_NE(rows[0].find(texts::kTitle), std::string::npos);
  EXPECT_NE(rows[15].find("PIPED"), std::string::npos);
  EXPECT_EQ(rows[24], "         " + rotated(texts::kBannerText, 31));
}

}  // namespace
}  // namespace spt
