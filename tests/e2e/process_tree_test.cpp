// The built spt leaves no process behind: its file-system helper is collected before it exits,
// after a normal run and after a drive that never answered. The test collects orphans
// (PR_SET_CHILD_SUBREAPER), so a helper spt let go of, running or a zombie, would become its child.
// And a run that takes no terminal starts no thread and sets no signal's action.
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "e2e/spt_pane.h"
#include "support/control_text.h"
#include "support/shell.h"
#include "support/temp_tree.h"

namespace spt::test {
namespace {

struct Case {
  const char* name;
  const char* env;  // added to the run's environment; D: is a second drive
};

void PrintTo(const Case& c, std::ostream* out) {
  *out << c.name;
}

class ProcessTree : public ::testing::TestWithParam<Case> {};

TEST_P(ProcessTree, NothingOfTheRunOutlivesIt) {
  TempTree tree;
  tree.file("SPACETAB.CTL", test::controlText('D', {"DE=01", "SC=0"}));
  const std::string drives = "C=" + tree.dir("c") + ";D=" + tree.dir("d");
  const std::string command =
      "cd " + quote(tree.root()) + " && exec " +
      sptCommand(std::string(GetParam().env) + " SPACETAB_DRIVES=" + quote(drives), "") +
      " < /dev/null > /dev/null 2>&1";
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1L, 0L, 0L, 0L), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  ASSERT_GT(pid, 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status)) << status;
  // Whatever spt left would now be ours: a zombie to collect, or a child still running.
  const pid_t left = waitpid(-1, &status, WNOHANG);
  const int error = errno;
  prctl(PR_SET_CHILD_SUBREAPER, 0L, 0L, 0L, 0L);
  EXPECT_EQ(left, -1) << "a process of the run is left: " << left;
  EXPECT_EQ(error, ECHILD);
  while (waitpid(-1, &status, 0) > 0) {
  }
}

INSTANTIATE_TEST_SUITE_P(Runs, ProcessTree,
                         ::testing::Values(Case{"NormalRun", ""},
                                           Case{"ADriveThatNeverAnswers", "SPACETAB_TEST_STALL=D"}),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.name);
                         });

struct QuietRun {
  const char* name;
  const char* arguments;
};
void PrintTo(const QuietRun& c, std::ostream* out) {
  *out << c.name;
}
class QuietRuns : public ::testing::TestWithParam<QuietRun> {};

TEST_P(QuietRuns, StartNoThreadAndSetNoSignalAction) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer's runtime starts threads and sets signal actions of its own";
#endif
  if (!installed("strace")) GTEST_SKIP() << "strace is not installed";
  TempTree tree;
  tree.file("SPACETAB.CTL", controlText('C', {"BO=2", "DE=01"}));
  // Every process of the run (its file-system helper too): the threads it starts (clone3, or a
  // clone sharing the memory) and the signal actions it sets.
  const ShellResult result =
      shell("cd " + quote(tree.root()) + " && strace -f -qq -e trace=clone,clone3,rt_sigaction " +
            "-o trace.txt " +
            sptCommand("SPACETAB_DRIVES=" + quote("C=" + tree.root()), GetParam().arguments) +
            " < /dev/null | cat > /dev/null");
  ASSERT_EQ(result.status, 0) << result.output;
  std::vector<std::string> calls;
  for (const std::string& line : linesOf(readFile(tree.path("trace.txt")))) {
    const bool thread =
        line.find("clone3(") != std::string::npos || line.find("CLONE_THREAD") != std::string::npos;
    // An action asked for without setting one ("rt_sigaction(SIGINT, NULL, ...") changes nothing.
    const bool action = line.find("rt_sigaction(") != std::string::npos &&
                        line.find(", NULL, ") == std::string::npos;
    if (thread || action) calls.push_back(line);
  }
  EXPECT_TRUE(calls.empty()) << ::testing::PrintToString(calls);
}

INSTANTIATE_TEST_SUITE_P(Modes, QuietRuns,
                         ::testing::Values(QuietRun{"List", "--list"}, QuietRun{"Json", "--json"},
                                           QuietRun{"Check", "--check"},
                                           QuietRun{"Version", "--version"},
                                           QuietRun{"Help", "--help"},
                                           QuietRun{"ScreenIntoAPipe", "c:"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace spt::test
