// The built spt leaves no process behind: its file-system helper is collected before it exits,
// after a normal run and after a drive that never answered. The test collects orphans
// (PR_SET_CHILD_SUBREAPER), so a helper spt let go of, running or a zombie, would become its child.
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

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

}  // namespace
}  // namespace spt::test
