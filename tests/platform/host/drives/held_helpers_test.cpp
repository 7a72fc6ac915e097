// The record of helpers left behind: kept only in a runtime directory of this user's own that
// no one else may write to; a line counts only while its process is there with the start time
// recorded, and the file goes once none is.
#include "platform/host/drives/held_helpers.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/shell.h"
#include "support/temp_tree.h"

namespace spt::host {
namespace {

// A child that waits until it is killed.
class Sleeper {
 public:
  Sleeper() : pid_(fork()) {
    if (pid_ == 0) {
      pause();
      _exit(0);
    }
  }
  ~Sleeper() { end(); }
  pid_t pid() const { return pid_; }
  void end() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_;
};

std::string privateDirectory(const test::TempTree& tree) {
  const std::string dir = tree.dir("runtime");
  chmod(dir.c_str(), 0700);
  return dir;
}

TEST(HeldHelpers, AHelperCountsWhileItIsThere) {
  test::TempTree tree;
  const std::string dir = privateDirectory(tree);
  Sleeper held, gone;
  const pid_t gonePid = gone.pid();
  gone.end();
  HeldHelpers(dir).leave({{held.pid(), 42}, {gonePid, 43}});
  HeldHelpers later(dir);
  EXPECT_TRUE(later.held(42));
  EXPECT_FALSE(later.held(43)) << "an ended helper is not recorded";
  EXPECT_FALSE(later.held(44));
  EXPECT_FALSE(later.held(0));
  // A later run's helper joins the record; the earlier one stays while it is there.
  Sleeper another;
  later.leave({{another.pid(), 44}});
  EXPECT_TRUE(HeldHelpers(dir).held(42));
  EXPECT_TRUE(HeldHelpers(dir).held(44));
  held.end();
  EXPECT_FALSE(HeldHelpers(dir).held(42));
  EXPECT_TRUE(HeldHelpers(dir).held(44));
  // Once none is there, the file goes.
  another.end();
  HeldHelpers(dir).leave({{gonePid, 45}});
  EXPECT_FALSE(std::filesystem::exists(dir + "/" + HeldHelpers::kFileName));
}

TEST(HeldHelpers, ALineIsItsProcessOnlyWithTheStartTimeRecorded) {
  // A PID used again by another process is not the helper.
  test::TempTree tree;
  const std::string dir = privateDirectory(tree);
  Sleeper other;
  const auto start = processStartTime(other.pid());
  ASSERT_TRUE(start);
  std::ofstream(dir + "/" + HeldHelpers::kFileName) << other.pid() << " " << *start + 1 << " 42\n"
                                                    << other.pid() << " " << *start << " 43\n"
                                                    << "not a line\n";
  HeldHelpers record(dir);
  EXPECT_FALSE(record.held(42));
  EXPECT_TRUE(record.held(43));
}

TEST(HeldHelpers, NoRecordOutsideAPrivateDirectoryOfOurOwn) {
  test::TempTree tree;
  Sleeper held;
  const auto dirWith = [&](const std::string& name, int mode) {
    const std::string dir = tree.dir(name);
    chmod(dir.c_str(), mode_t(mode));
    return dir;
  };
  const std::string target = dirWith("target", 0700);
  const std::string link = tree.link("link", target);
  struct Case {
    const char* name;
    std::optional<std::string> dir;
  };
  const Case cases[] = {
      {"unset", std::nullopt},
      {"empty", ""},
      {"relative", "runtime"},
      {"writable by all", dirWith("all", 01777)},
      {"writable by the group", dirWith("group", 0770)},
      {"a symbolic link", link},
      {"a file", tree.file("file")},
      {"missing", tree.path("missing")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HeldHelpers record(c.dir);
    EXPECT_FALSE(record.kept());
    record.leave({{held.pid(), 42}});
    EXPECT_FALSE(record.held(42));
    if (c.dir && !c.dir->empty() && std::filesystem::is_directory(*c.dir)) {
      EXPECT_FALSE(std::filesystem::exists(*c.dir + "/" + HeldHelpers::kFileName));
    }
  }
  EXPECT_FALSE(std::filesystem::exists(target + "/" + HeldHelpers::kFileName));
}

}  // namespace
}  // namespace spt::host
