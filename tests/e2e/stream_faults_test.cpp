// The built spt with its standard streams taken away or redirected: input closed or empty (no
// key can come, so nothing may wait for one), output a pipe or a file (the final screen as plain
// text, never an escape sequence), closed where no /dev/null can stand in, a file over the size
// limit, and both with a terminal on the other side; and a standard error kept short.
#include <unistd.h>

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

// One drive, its range of one and a delay of one tick: a banner left alone takes 1.7 s.
const std::string kQuickRun = test::controlText('C', {"BO=2", "DE=01"});
// A delay of 20 ticks: left alone the banner takes 34 s, so an end within the wait shows that
// the key ended it.
const std::string kSlowRun = test::controlText('C', {"BO=2", "DE=20"});

// Both prompts of the control file (more than six drives, fewer than five items): each waits
// for Enter.
const std::string kPrompts = test::controlText('J', {"DE=01"});

struct Input {
  const char* name;
  const char* redirection;
  const char* arguments;
  std::string_view controlFile;
  char lastDrive;  // of the report: C alone, or the range's last
};
// Shown in the test's name and in its failures.
void PrintTo(const Input& input, std::ostream* os) {
  *os << input.name;
}
class StandardInput : public ::testing::TestWithParam<Input> {};

TEST_P(StandardInput, NoKeyCanComeSoNothingWaits) {
  const Input c = GetParam();
  TempTree tree;
  tree.file("SPACETAB.CTL", std::string(c.controlFile));
  std::string drives;
  for (char letter = 'C'; letter <= 'J'; ++letter)
    drives += std::string(1, letter) + "=" + tree.dir(std::string(1, char(letter + 32))) + ";";
  const int before = statusOfFreeSpace(tree.root());
  const ShellResult result = shell("cd " + quote(tree.root()) + " && " + std::string(kHangGuard) +
                                   sptCommand("SPACETAB_DRIVES=" + quote(drives), c.arguments) +
                                   " " + c.redirection + " > screen.txt 2> stderr.txt");
  ASSERT_NE(result.status, 137) << "spt waited for a key that could never come";
  EXPECT_TRUE(isStatusOfFreeSpace(result.status, tree.root(), before)) << result.output;
  EXPECT_EQ(readFile(tree.path("stderr.txt")), "");
  const std::string screen = readFile(tree.path("screen.txt"));
  EXPECT_TRUE(isPlainScreen(screen));
  const std::vector<std::string> rows = linesOf(screen);
  ASSERT_EQ(rows.size(), 25u);
  // The help screen was passed over and wiped, the prompts answered; the report followed, with
  // the hint only for the current drive without /H.
  const bool hint = c.lastDrive == 'C' && std::string(c.arguments) != "/H";
  EXPECT_EQ(rows[0].starts_with(texts::kUsageLine), hint) << rows[0];
  EXPECT_NE(rows[6].find(" C: "), std::string::npos) << rows[6];
  const size_t last = size_t(6 + c.lastDrive - 'C');
  EXPECT_NE(rows[last].find(std::string(" ") + c.lastDrive + ": "), std::string::npos)
      << rows[last];
  for (const std::string& row : rows)
    EXPECT_EQ(row.find(texts::kHelpEnd.substr(0, 19)), std::string::npos) << row;
}

INSTANTIATE_TEST_SUITE_P(Streams, StandardInput,
                         ::testing::Values(Input{"Closed", "<&-", "", kQuickRun, 'C'},
                                           Input{"ClosedHelp", "<&-", "/H", kQuickRun, 'C'},
                                           Input{"ClosedPrompts", "<&-", "", kPrompts, 'H'},
                                           Input{"Empty", "</dev/null", "", kQuickRun, 'C'},
                                           Input{"EmptyHelp", "</dev/null", "/H", kQuickRun, 'C'},
                                           Input{"EmptyPrompts", "</dev/null", "", kPrompts, 'H'}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StandardInputInATerminal, ClosedTheHelpScreenDoesNotWait) {
  if (!installed("tmux")) GTEST_SKIP() << "tmux is not installed";
  TempTree tree;
  tree.file("SPACETAB.CTL", std::string(kQuickRun));
  const std::string drive = tree.dir("c");
  const int before = statusOfFreeSpace(drive);
  SptPane spt;
  ASSERT_TRUE(spt.run(25, 80, tree.root(), "SPACETAB_DRIVES=" + quote("C=" + drive), "/H", "<&-"));
  const int status = spt.status(60s);
  ASSERT_NE(status, -1) << "spt waited for a key that could never come";
  EXPECT_TRUE(isStatusOfFreeSpace(status, drive, before));
  const std::vector<std::string> rows = spt.firstRows();
  EXPECT_NE(rows[0].find(texts::kTitle), std::string::npos) << rows[0];
  EXPECT_NE(rows[6].find(" C: "), std::string::npos) << rows[6];
  EXPECT_EQ(spt.standardError(), "");
  expectTerminalGivenBack(spt);
}

struct Output {
  const char* name;
  const char* command;  // runs "SPT" with a key in its input; its status goes to status.txt
};
// Shown in the test's name and in its failures.
void PrintTo(const Output& output, std::ostream* os) {
  *os << output.name;
}
class StandardOutput : public ::testing::TestWithParam<Output> {};

TEST_P(StandardOutput, GetsTheFinalScreenAsPlainText) {
  const Output c = GetParam();
  TempTree tree;
  tree.file("at.pc", std::string(kFixedPc));
  tree.file("SPACETAB.CTL", std::string(kSlowRun));
  // A terminal that knows every colour is named, and still nothing but text may come.
  std::string command = c.command;
  command.replace(command.find("SPT"), 3,
                  std::string(kHangGuard) + sptCommand("SPACETAB_MACHINE=at.pc TERM=xterm-256color "
                                                       "COLORTERM=truecolor",
                                                       "c:"));
  const ShellResult result = shell("cd " + quote(tree.root()) + " && " + command);
  EXPECT_EQ(result.status, 0) << result.output;
  EXPECT_EQ(std::atoi(readFile(tree.path("status.txt")).c_str()), kFixedPcStatus);
  EXPECT_EQ(readFile(tree.path("stderr.txt")), "");
  const std::string screen = readFile(tree.path("screen.txt"));
  EXPECT_TRUE(isPlainScreen(screen)) << screen;
  const std::vector<std::string> rows = linesOf(screen);
  ASSERT_EQ(rows.size(), 25u);
  EXPECT_NE(rows[0].find(texts::kTitle), std::string::npos) << rows[0];
  EXPECT_EQ(rows[2].substr(0, 33), " Today is Tuesday, March 07, 1989");
  EXPECT_NE(rows[15].find("FAULTS      C: "), std::string::npos) << rows[15];
  // Nobody watches: the banner ran its 31 steps at once, and the key waiting in the input was
  // never read.
  std::string banner = "         " + std::string(texts::kBannerText.substr(31)) +
                       std::string(texts::kBannerText.substr(0, 31));
  banner.erase(banner.find_last_not_of(' ') + 1);
  EXPECT_EQ(rows[24], banner);
}

INSTANTIATE_TEST_SUITE_P(
    Streams, StandardOutput,
    ::testing::Values(
        Output{"Pipe",
               "printf x | { SPT 2> stderr.txt; echo $? > status.txt; } | cat > screen.txt"},
        Output{"File", "printf x | SPT > screen.txt 2> stderr.txt; echo $? > status.txt"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StandardOutputInATerminal, APipeWithTheKeyboardOnTheTerminal) {
  // spt | cat typed in a terminal: nothing is drawn on the terminal and nothing waits for its
  // keys (a banner of 34 s ends at once); the text goes down the pipe and the terminal is given
  // back as it was.
  if (!installed("tmux")) GTEST_SKIP() << "tmux is not installed";
  TempTree tree;
  tree.file("at.pc", std::string(kFixedPc));
  tree.file("SPACETAB.CTL", std::string(kSlowRun));
  SptPane spt;
  ASSERT_TRUE(spt.run(25, 80, tree.root(), "SPACETAB_MACHINE=at.pc",
                      "c:", "| cat > " + quote(tree.path("screen.txt"))));
  EXPECT_EQ(spt.status(20s), kFixedPcStatus) << "spt waited though nobody watched";
  const std::string screen = readFile(tree.path("screen.txt"));
  EXPECT_TRUE(isPlainScreen(screen)) << screen;
  ASSERT_EQ(linesOf(screen).size(), 25u);
  EXPECT_NE(linesOf(screen)[15].find("FAULTS      C: "), std::string::npos);
  // Nothing on the terminal but the shell's line after the end, at the top where the cursor
  // stayed.
  const std::vector<std::string> rows = spt.rows();
  EXPECT_EQ(rows[0], "X" + std::string(79, 'Y'));
  for (size_t row = 1; row < rows.size(); ++row)
    EXPECT_EQ(rows[row], row == 1 ? std::string(6, 'Y') : "") << "row " << row + 1;
  expectTerminalGivenBack(spt);
}

// Every mode that writes standard output: the screen's text, the listings and the two texts.
struct Mode {
  const char* name;
  const char* arguments;
};
// Shown in the test's name and in its failures.
void PrintTo(const Mode& mode, std::ostream* os) {
  *os << mode.name;
}
const auto kEveryOutput =
    ::testing::Values(Mode{"Screen", "c:"}, Mode{"List", "--list"}, Mode{"Json", "--json"},
                      Mode{"Version", "--version"}, Mode{"Help", "--help"});
std::string modeName(const ::testing::TestParamInfo<Mode>& info) {
  return info.param.name;
}

class OutputFault : public ::testing::TestWithParam<Mode> {
 protected:
  void SetUp() override { tree_.file("at.pc", std::string(kFixedPc)); }
  /// spt's status and standard error, run by the shell words around "SPT" in command.
  std::pair<int, std::string> run(std::string command) {
    command.replace(
        command.find("SPT"), 3,
        std::string(kHangGuard) + sptCommand("SPACETAB_MACHINE=at.pc", GetParam().arguments));
    const ShellResult result = shell("cd " + quote(tree_.root()) + " && " + command);
    EXPECT_EQ(result.status, 0) << result.output;
    return {std::atoi(readFile(tree_.path("status.txt")).c_str()),
            readFile(tree_.path("stderr.txt"))};
  }
  TempTree tree_;
};

TEST_P(OutputFault, ClosedIsAWriteErrorWhetherOrNotThereIsADevNull) {
  // Nothing written may look like a good run: /dev/null must not stand in for the output.
  const auto [status, stderr] = run("{ SPT >&- 2> stderr.txt; echo $? > status.txt; }");
  EXPECT_EQ(status, 3);
  EXPECT_EQ(stderr, "spt: write error: Bad file descriptor\n");

  if (!installed("unshare") || geteuid() != 0) GTEST_SKIP() << "needs root and unshare";
  // A private /dev without null.
  const auto [privateStatus, privateStderr] =
      run("unshare -m --propagation private sh -c " +
          quote("mount -t tmpfs none /dev && { SPT >&- 2> stderr.txt; echo $? > status.txt; }"));
  EXPECT_EQ(privateStatus, 3);
  EXPECT_EQ(privateStderr, "spt: write error: Bad file descriptor\n");
}

TEST_P(OutputFault, AFileOverTheSizeLimitIsAWriteError) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the thread sanitizer's runtime writes a file of its own before main";
#endif
  // The limit for spt alone: standard error goes down a pipe, which it does not bound.
  const auto [status, stderr] =
      run("{ sh -c 'ulimit -f 0; exec \"$@\" > out.txt' sh SPT; echo $? > status.txt; } 2>&1 | "
          "cat > stderr.txt");
  EXPECT_EQ(status, 3) << "not ended by SIGXFSZ (153)";
  EXPECT_EQ(stderr, "spt: write error: File too large\n");
}

INSTANTIATE_TEST_SUITE_P(Modes, OutputFault, kEveryOutput, modeName);

struct LostMessage {
  const char* name;
  const char* arguments;
  const char* environment;
  const char* limitAndStreams;  // in the shell that runs spt
  int status;                   // the run's own
};
// Shown in the test's name and in its failures.
void PrintTo(const LostMessage& c, std::ostream* os) {
  *os << c.name;
}
class MessageOverTheSizeLimit : public ::testing::TestWithParam<LostMessage> {};

TEST_P(MessageOverTheSizeLimit, IsLostAndTheStatusIsTheRunsOwn) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the thread sanitizer's runtime writes a file of its own before main";
#endif
  const LostMessage c = GetParam();
  TempTree tree;
  tree.file("at.pc", std::string(kFixedPc));
  tree.file("SPACETAB.CTL", std::string(kQuickRun));
  const ShellResult result = shell(
      "cd " + quote(tree.root()) + " && { sh -c " +
      quote(std::string(c.limitAndStreams) + "; exec \"$@\"") + " sh " + std::string(kHangGuard) +
      sptCommand(c.environment, c.arguments) + " < /dev/null; echo $? > status.txt; }");
  EXPECT_EQ(result.status, 0) << result.output;
  EXPECT_EQ(std::atoi(readFile(tree.path("status.txt")).c_str()), c.status)
      << "153 is the death by SIGXFSZ";
}

INSTANTIATE_TEST_SUITE_P(
    StandardError, MessageOverTheSizeLimit,
    ::testing::Values(LostMessage{"UsageError", "--bogus", "", "ulimit -f 0; exec 2> err.txt", 2},
                      LostMessage{"WarningOfAGoodList", "--list", "SPACETAB_DRIVES='C=/;Q'",
                                  "ulimit -f 0; exec 2> err.txt > /dev/null", 0},
                      LostMessage{"CheckUnknown", "--check --bogus", "",
                                  "ulimit -f 0; exec 2> err.txt > /dev/null", 3},
                      // The screen's text and its write error both go to the file: the text is cut
                      // off at the limit and the message is lost, status 3.
                      LostMessage{"ScreenAndItsWriteError", "c:", "SPACETAB_MACHINE=at.pc",
                                  "ulimit -f 1; exec > log.txt 2>&1", 3}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StandardError, MessagesAboutTheEnvironmentStopAfterTenLines) {
  TempTree tree;
  std::string drives;
  for (int i = 0; i < 40; ++i)
    drives += "C=" + tree.root() + ";";
  const ShellResult result = shell("cd " + quote(tree.root()) + " && { " +
                                   sptCommand("SPACETAB_DRIVES=" + quote(drives), "--list") +
                                   " > /dev/null 2> stderr.txt; }");
  EXPECT_EQ(result.status, 0) << result.output;
  const std::vector<std::string> lines = linesOf(readFile(tree.path("stderr.txt")));
  ASSERT_EQ(lines.size(), 11u) << readFile(tree.path("stderr.txt"));
  EXPECT_NE(lines[9].find("names a drive letter given before"), std::string::npos) << lines[9];
  EXPECT_EQ(lines[10], "spt: 29 more messages about the environment not shown");
}

}  // namespace
}  // namespace spt::test
