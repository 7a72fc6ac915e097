// The built spt when its file-system helper cannot start (too few descriptors, too few
// processes, set with prlimit): the failure is named once on standard error on every path, the
// screen's included; a listing with no drive that could be asked ends with status 2 (UNKNOWN
// under --check), one where some could with status 0.
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "e2e/spt_pane.h"
#include "support/sanitized.h"
#include "support/shell.h"
#include "support/temp_tree.h"

namespace spt::test {
namespace {

// Every descriptor but the standard three closed, so that the limit means what it says.
constexpr std::string_view kOnlyStandard = " 3>&- 4>&- 5>&- 6>&- 7>&- 8>&- 9>&-";

// How many times text holds part.
size_t count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++n;
  return n;
}

TEST(HelperLimits, TooFewDescriptorsAreNamedOnce) {
  if (!installed("prlimit")) GTEST_SKIP() << "prlimit is not installed";
  if (kSanitized) GTEST_SKIP() << "a sanitizer's runtime needs descriptors of its own";
  TempTree tree;
  const std::string drives = "SPACETAB_DRIVES=" + quote("C=" + tree.dir("c"));
  const std::string helper = "spt: cannot start the file-system helper: Too many open files\n";
  struct Case {
    const char* name;
    int files;
    std::string env, args;
    int status;  // -1: the screen's, the free space's
    std::string err;
  };
  const Case kCases[] = {
      // Four leave no room for the helper's socket pair, nor to read the mount table typed
      // first (a descriptor to look, one to read).
      {"list, mount table", 4, "", "--list", 2,
       "spt: the mount table /proc/self/mountinfo cannot be read: Too many open files\n" + helper},
      {"list, drive list", 4, drives, "--list", 2, helper},
      {"check, drive list", 4, drives, "--check", 3, helper},
      {"json, drive list", 4, drives, "--json", 2, helper},
      {"screen, drive list", 4, drives, "", 1, helper},
      // Five are enough: the helper starts, and nothing is said.
      {"list with five", 5, "", "--list", 0, ""},
      {"screen with five", 5, drives, "", -1, ""},
  };
  const int before = statusOfFreeSpace(tree.path("c"));
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const ShellResult r =
        shell("{ cd " + quote(tree.path("c")) + " && " + std::string(kHangGuard) +
              "prlimit --nofile=" + std::to_string(c.files) + " " + sptCommand(c.env, c.args) +
              " </dev/null >" + quote(tree.path("out")) + " 2>" + quote(tree.path("err")) +
              std::string(kOnlyStandard) + "; }");
    if (c.status == -1) {
      EXPECT_TRUE(isStatusOfFreeSpace(r.status, tree.path("c"), before)) << r.status;
    } else {
      EXPECT_EQ(r.status, c.status);
    }
    EXPECT_EQ(readFile(tree.path("err")), c.err);
    if (c.args == "--check") {
      EXPECT_EQ(readFile(tree.path("out")),
                "SPT DISK UNKNOWN - cannot start the file-system helper: Too many open files\n");
    }
  }
}

TEST(HelperLimits, TooFewProcessesAreNamedOnce) {
  // A user of its own, so that no other process of the machine counts against its limit: one is
  // spt (which, on no terminal, starts no thread), and the helper is refused.
  if (geteuid() != 0 || !installed("setpriv") || !installed("prlimit"))
    GTEST_SKIP() << "needs root, setpriv and prlimit";
  if (kSanitized) GTEST_SKIP() << "a sanitizer's runtime has threads of its own";
  const std::string asUser = "setpriv --reuid=61234 --regid=61234 --clear-groups ";
  if (shell(asUser + "test -x " + quote(SPT_BINARY)).status != 0)
    GTEST_SKIP() << "that user cannot run " << SPT_BINARY;
  const std::string helper =
      "spt: cannot start the file-system helper: Resource temporarily unavailable\n";
  const auto run = [&](const std::string& args, const std::string& out) {
    return shell("{ cd / && " + std::string(kHangGuard) + asUser + "prlimit --nproc=1 " +
                 sptCommand("", args) + " </dev/null >" + quote(out) + " 2>" + quote(out + ".err") +
                 "; }")
        .status;
  };
  TempTree tree;
  // Memory file systems left out, no drive can be asked without the helper.
  EXPECT_EQ(run("--list -x tmpfs -x ramfs", tree.path("none")), 2);
  EXPECT_EQ(readFile(tree.path("none.err")), helper);
  EXPECT_EQ(readFile(tree.path("none")), "");
  EXPECT_EQ(run("--check --exclude-type tmpfs --exclude-type ramfs", tree.path("check")), 3);
  EXPECT_EQ(readFile(tree.path("check.err")), helper);
  EXPECT_EQ(readFile(tree.path("check")),
            "SPT DISK UNKNOWN - cannot start the file-system helper: Resource temporarily "
            "unavailable\n");
  // The screen into a pipe says it too, once.
  run("C:", tree.path("screen"));
  EXPECT_EQ(readFile(tree.path("screen.err")), helper);
  EXPECT_EQ(linesOf(readFile(tree.path("screen"))).size(), 25u);
  // Every drive: those this process can ask itself (a memory file system), if any, are ready,
  // and then the listing stands.
  const int status = run("--list", tree.path("all"));
  EXPECT_EQ(readFile(tree.path("all.err")), helper);
  const bool someReady = count(readFile(tree.path("all")), "not ready") + 1 <
                         linesOf(readFile(tree.path("all"))).size();
  EXPECT_EQ(status, someReady ? 0 : 2) << readFile(tree.path("all"));
}

}  // namespace
}  // namespace spt::test
