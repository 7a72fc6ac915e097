// Repeated runs against a mount whose daemon reads every request and never answers: the first
// run leaves one helper held there by the kernel and records it in the runtime directory; the
// runs after it add none, and say the drive is not ready all the same, at once. Without a safe
// runtime directory there is no record, and each run adds one, as before. A daemon that answers
// late frees its helper, and its file system is asked again. Helpers held on a mount are counted
// by the requests its FUSE connection has waiting.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <sstream>
#include <string>
#include <vector>

#include "e2e/spt_pane.h"
#include "support/hung_mounts.h"
#include "support/shell.h"
#include "support/temp_tree.h"

namespace spt::test {
namespace {

constexpr char kRecord[] = "spt-held-helpers";

// The shell function "waiting DIR": the requests waiting on the FUSE connection mounted at DIR.
constexpr char kWaiting[] =
    "mountpoint -q /sys/fs/fuse/connections || "
    "mount -t fusectl none /sys/fs/fuse/connections || exit 125\n"
    "waiting() { n=$(awk -v d=\"$1\" '$5 == d { split($3, a, \":\"); print a[2] }' "
    "/proc/self/mountinfo); cat /sys/fs/fuse/connections/$n/waiting; }\n";

struct Runtime {
  const char* name;
  int mode;  // of the runtime directory; 0 for none given
  bool recorded;
};

void PrintTo(const Runtime& r, std::ostream* os) {
  *os << r.name;
}

class RepeatedRuns : public ::testing::TestWithParam<Runtime> {};

TEST_P(RepeatedRuns, AddNoHelperOnceOneIsHeld) {
  if (const auto why = whyNoHungMounts()) GTEST_SKIP() << *why;
  constexpr int kRuns = 3;
  TempTree tree;
  const std::string hung = tree.path("hung");
  const std::string runtime = tree.dir("runtime");
  chmod(runtime.c_str(), mode_t(GetParam().mode));
  const std::string env = GetParam().mode != 0 ? "XDG_RUNTIME_DIR=" + quote(runtime) : "";
  std::string script = std::string(kWaiting) + "cd /\n";
  for (int i = 0; i < kRuns; ++i) {
    const std::string out = quote(tree.path("run" + std::to_string(i)));
    script += std::string(kHangGuard) + sptCommand(env, "--list") + " </dev/null >" + out +
              " 2>&1\necho $(waiting " + quote(hung) + ") >>" + quote(tree.path("waiting")) + "\n";
  }
  const ShellResult result =
      shell(withHungMounts({hung}, Hang::kReadNeverAnswered, script) + " 2>&1");
  if (result.status == 125) GTEST_SKIP() << "no hung mounts here: " << result.output;
  ASSERT_EQ(result.status, 0) << result.output;
  std::vector<long> waiting;
  std::istringstream counts(readFile(tree.path("waiting")));
  for (long n = 0; counts >> n;)
    waiting.push_back(n);
  const std::vector<long> expected =
      GetParam().recorded ? std::vector<long>{1, 1, 1} : std::vector<long>{1, 2, 3};
  EXPECT_EQ(waiting, expected);
  for (int i = 0; i < kRuns; ++i) {
    bool listed = false;
    for (const std::string& line : linesOf(readFile(tree.path("run" + std::to_string(i))))) {
      if (line.find(hung + " ") == std::string::npos) continue;
      listed = true;
      EXPECT_NE(line.find("not ready (DOS error 71)"), std::string::npos) << i << ": " << line;
    }
    EXPECT_TRUE(listed) << i;
  }
  struct stat st {};
  EXPECT_EQ(stat((runtime + "/" + kRecord).c_str(), &st) == 0, GetParam().recorded);
}

INSTANTIATE_TEST_SUITE_P(RuntimeDirectories, RepeatedRuns,
                         ::testing::Values(Runtime{"OwnAndPrivate", 0700, true},
                                           Runtime{"WritableByAll", 01777, false},
                                           Runtime{"None", 0, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ADaemonThatAnswersLate, IsAskedAgainOnceItHasAnswered) {
  if (const auto why = whyNoHungMounts()) GTEST_SKIP() << *why;
  TempTree tree;
  const std::string late = tree.path("late");
  const std::string runtime = tree.dir("runtime");
  chmod(runtime.c_str(), 0700);
  const std::string run = std::string(kHangGuard) +
                          sptCommand("XDG_RUNTIME_DIR=" + quote(runtime), "--list") +
                          " </dev/null >/dev/null 2>&1\n";
  const std::string count = "echo $(waiting " + quote(late) + ") >>" + quote(tree.path("waiting"));
  // Its answer comes after the bound: the helper is let go of and recorded; once the answer has
  // come, it has ended, and the next run asks (and lets its own helper go).
  const std::string script = std::string(kWaiting) + "cd /\n" + run + count + "\nsleep " +
                             std::to_string(kAnswerAfterBoundMs / 1000 + 1) + "\n" + count + "\n" +
                             run + count + "\n";
  const ShellResult result =
      shell(withHungMounts({late}, Hang::kAnswersAfterBound, script) + " 2>&1");
  if (result.status == 125) GTEST_SKIP() << "no hung mounts here: " << result.output;
  ASSERT_EQ(result.status, 0) << result.output;
  EXPECT_EQ(readFile(tree.path("waiting")), "1\n0\n1\n");
}

}  // namespace
}  // namespace spt::test
