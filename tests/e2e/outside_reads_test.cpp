// What the built spt reads from outside before it knows what it is: a profile that is a FIFO or
// a device (never opened for reading), a mount table replaced by a FIFO or a link to /dev/zero
// (a tmpfs over /proc in a namespace of the test's own), and a mount point longer than PATH_MAX.
// Each run ends at once with its message and status, or with the figures.
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sstream>
#include <string>
#include <vector>

#include "e2e/spt_pane.h"
#include "support/sanitized.h"
#include "support/shell.h"
#include "support/temp_tree.h"

namespace spt::test {
namespace {

TEST(OutsideReads, AProfileThatIsNoRegularFileIsNeverOpened) {
  TempTree tree;
  const std::string fifo = tree.fifo("machine.pc");
  // A writer that gets through its open only once something opens the FIFO for reading.
  const std::string opened = tree.path("opened");
  const std::string writer =
      "(exec 3>" + quote(fifo) + "; echo yes >" + quote(opened) + ") & w=$!; ";
  const std::string tail = "; st=$?; sleep 0.2; kill $w 2>/dev/null; wait $w 2>/dev/null; exit $st";
  struct Case {
    const char* name;
    std::string args;
    int status;
  };
  for (const Case& c :
       {Case{"screen", "C:", 2}, Case{"list", "--list", 2}, Case{"check", "--check", 3}}) {
    SCOPED_TRACE(c.name);
    const ShellResult r = shell(writer + std::string(kHangGuard) +
                                sptCommand("SPACETAB_MACHINE=" + quote(fifo), c.args) +
                                " </dev/null 2>" + quote(tree.path("err")) + " >/dev/null" + tail);
    EXPECT_EQ(r.status, c.status) << r.output;
    EXPECT_EQ(readFile(tree.path("err")), fifo + ": cannot be read: not a regular file\n");
    EXPECT_EQ(readFile(opened), "") << "the FIFO was opened";
  }
  // A serial line or a tape acts when it is opened: only an O_PATH look at it, seen by strace.
  if (access("/dev/ttyS0", F_OK) != 0 || !installed("strace"))
    GTEST_SKIP() << "no /dev/ttyS0 or no strace here";
  if (kSanitized) GTEST_SKIP() << "a sanitizer's leak check fails under strace";
  const std::string trace = tree.path("trace");
  const ShellResult r =
      shell(std::string(kHangGuard) + "strace -f -qq -e trace=open,openat -o " + quote(trace) +
            " " + sptCommand("SPACETAB_MACHINE=/dev/ttyS0", "--list") + " 2>&1");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.output.find("/dev/ttyS0: cannot be read: not a regular file"), std::string::npos)
      << r.output;
  for (const std::string& line : linesOf(readFile(trace))) {
    if (line.find("/dev/ttyS0") == std::string::npos) continue;
    EXPECT_NE(line.find("O_PATH"), std::string::npos) << line;
  }
}

TEST(OutsideReads, AMountTableThatIsNoKernelFileIsRefusedAtOnce) {
  if (geteuid() != 0 || !installed("unshare")) GTEST_SKIP() << "needs root and unshare";
  if (kSanitized) GTEST_SKIP() << "a sanitizer's runtime needs the real /proc";
  TempTree tree;
  struct Case {
    const char* name;
    const char* make;  // makes /proc/self/mountinfo on the tmpfs over /proc
    const char* reason;
  };
  const Case kCases[] = {
      {"fifo", "mkfifo /proc/self/mountinfo", "not a regular file"},
      {"zero", "ln -s /dev/zero /proc/self/mountinfo", "not a regular file"},
      {"file", "echo '1 0 8:1 / / rw - ext4 /dev/sda1 rw' > /proc/self/mountinfo",
       "not on the kernel's proc or sysfs file system"},
  };
  struct Mode {
    const char* args;
    int status;
  };
  const Mode kModes[] = {{"--list", 2}, {"--json", 2}, {"--check", 3}, {"C:", 2}};
  // The binary and the shell's tools are found before /proc is covered.
  std::string script = "mount -t tmpfs none /proc && mkdir /proc/self || exit 125\n";
  for (const Case& c : kCases) {
    script += std::string("rm -f /proc/self/mountinfo; ") + c.make + "\n";
    for (const Mode& m : kModes) {
      const std::string out = tree.path(std::string(c.name) + m.args);
      script += std::string(kHangGuard) + sptCommand("", m.args) + " </dev/null >/dev/null 2>" +
                quote(out + ".err") + "; echo $? >" + quote(out + ".status") + "\n";
    }
  }
  const ShellResult r = shell("unshare -m --propagation private sh -c " + quote(script) + " 2>&1");
  if (r.status == 125) GTEST_SKIP() << "no tmpfs over /proc here: " << r.output;
  for (const Case& c : kCases) {
    for (const Mode& m : kModes) {
      SCOPED_TRACE(std::string(c.name) + " " + m.args);
      const std::string out = tree.path(std::string(c.name) + m.args);
      EXPECT_EQ(readFile(out + ".status"), std::to_string(m.status) + "\n");
      EXPECT_EQ(readFile(out + ".err"),
                std::string("spt: the mount table /proc/self/mountinfo cannot be read: ") +
                    c.reason + "\n");
    }
  }
}

TEST(OutsideReads, AMountPointLongerThanPathMaxHasItsFigures) {
  if (geteuid() != 0 || !installed("unshare")) GTEST_SKIP() << "needs root and unshare";
  TempTree tree;
  // 24 levels of 200 characters: about 4,800 bytes, past PATH_MAX (4,096). The tmpfs is mounted
  // by a short name, its directory's descriptor.
  const std::string level(200, 'd');
  std::string deep = tree.root();
  std::string script = "cd " + quote(tree.root()) + " || exit 125\n";
  for (int i = 0; i < 24; ++i) {
    script += "mkdir " + level + " && cd -P " + level + " || exit 125\n";
    deep += "/" + level;
  }
  script +=
      "exec 3<. && cd / && mount -c -t tmpfs -o size=1m spt-long /proc/self/fd/3 || exit 125\n";
  script += std::string(kHangGuard) + sptCommand("", "--json") + " </dev/null >" +
            quote(tree.path("json")) + " 2>&1\n";
  script += std::string(kHangGuard) +
            sptCommand("SPACETAB_DRIVES=" + quote("C=/;D=" + deep), "--list D:") + " </dev/null >" +
            quote(tree.path("list")) + " 2>&1\n";
  script += std::string(kHangGuard) +
            sptCommand("SPACETAB_DRIVES=" + quote("C=/;D=" + deep), "D:") + " </dev/null >" +
            quote(tree.path("screen")) + " 2>&1\n";
  const ShellResult r = shell("unshare -m --propagation private sh -c " + quote(script) + " 2>&1");
  if (r.status == 125) GTEST_SKIP() << "no deep mount here: " << r.output;

  bool found = false;
  const nlohmann::json doc = nlohmann::json::parse(readFile(tree.path("json")));
  for (const nlohmann::json& row : doc["drives"]) {
    if (row["directory"] != deep) continue;
    found = true;
    EXPECT_EQ(row["state"], "ready") << row.dump().substr(deep.size());
    EXPECT_EQ(row["total_bytes"], 1024 * 1024);
  }
  EXPECT_TRUE(found) << "not listed";
  const std::vector<std::string> list = linesOf(readFile(tree.path("list")));
  ASSERT_EQ(list.size(), 2u) << readFile(tree.path("list"));
  EXPECT_NE(list[1].find("tmpfs  -      1.0M"), std::string::npos) << list[1].substr(deep.size());
  const std::vector<std::string> screen = linesOf(readFile(tree.path("screen")));
  ASSERT_EQ(screen.size(), 25u);
  EXPECT_NE(screen[6].find(" D: "), std::string::npos) << screen[6];
  EXPECT_NE(screen[15].find(" D: "), std::string::npos) << screen[15];
}

}  // namespace
}  // namespace spt::test
