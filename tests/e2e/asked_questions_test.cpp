// What the built spt asks of the file systems in each mode, seen by strace: --check shows no
// label and, without a path, has no use for the current drive, so it asks neither; --list asks
// the working directory's file system, which it lists when that has no letter.
#include <gtest/gtest.h>

#include <string>

#include "e2e/spt_pane.h"
#include "support/sanitized.h"
#include "support/shell.h"
#include "support/temp_tree.h"

namespace spt::test {
namespace {

struct Traced {
  int status = -1;
  bool namesDirectory = false;  // a call other than getcwd names the working directory
  bool asksLabel = false;       // a label question (FS_IOC_GETFSLABEL)
};

Traced traced(TempTree& tree, const std::string& dir, const std::string& args) {
  const std::string trace = tree.path("trace");
  const ShellResult r =
      shell("cd " + quote(dir) + " && " + std::string(kHangGuard) + "strace -f -qq -o " +
            quote(trace) + " " + sptCommand("", args) + " >/dev/null 2>&1; echo $?");
  Traced t;
  t.status = std::stoi(r.output);
  for (const std::string& line : linesOf(readFile(trace))) {
    if (line.find("FS_IOC_GETFSLABEL") != std::string::npos) t.asksLabel = true;
    if (line.find(dir) != std::string::npos && line.find("getcwd") == std::string::npos)
      t.namesDirectory = true;
  }
  return t;
}

TEST(AskedQuestions, TheCheckAsksNoLabelAndNotTheWorkingDirectory) {
  if (!installed("strace")) GTEST_SKIP() << "no strace here";
  if (kSanitized) GTEST_SKIP() << "a sanitizer's leak check fails under strace";
  TempTree tree;
  const std::string dir = tree.dir("spt-asked-here");
  const Traced list = traced(tree, dir, "--list");
  ASSERT_EQ(list.status, 0);
  EXPECT_TRUE(list.namesDirectory) << "--list asks where the working directory lies";

  const Traced check = traced(tree, dir, "--check -w 0 -c 0");
  EXPECT_EQ(check.status, 0);
  EXPECT_FALSE(check.namesDirectory) << "the check asked the working directory";
  EXPECT_FALSE(check.asksLabel) << "the check asked a label";
  // Named, the path is asked, and still no label.
  const Traced named = traced(tree, dir, "--check -w 0 -c 0 -p " + quote(dir));
  EXPECT_EQ(named.status, 0);
  EXPECT_TRUE(named.namesDirectory);
  EXPECT_FALSE(named.asksLabel);
}

}  // namespace
}  // namespace spt::test
