// File-system questions: host errors as DOS error numbers, a read error met while the helper
// passes a file's bytes on, lookup requests the helper refuses, what a helper holds, a helper's
// failures kept to itself, a path walked one component at a time as the kernel would, and the
// program's own answer trusting the mount table's number only for the mount it expects.
#include "platform/host/drives/fs_query.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/host/drives/fs_query_protocol.h"
#include "platform/run_time_error.h"
#include "support/temp_tree.h"

namespace spt::host {
namespace {

using namespace std::chrono_literals;

TEST(DosErrors, FromHostErrors) {
  const std::pair<int, int16_t> cases[] = {
      {failure::kNoAnswer, 71},
      {ENOENT, 0},
      {ENOTDIR, 0},
      {EACCES, 0},
      {ELOOP, 0},
      {ENOMEDIUM, 71},
      {ENXIO, 71},
      {ENOTCONN, 71},
      {ETIMEDOUT, 71},
      {ESTALE, 71},
      {EHOSTDOWN, 71},
      {EMEDIUMTYPE, 72},
      {EIO, 57},
      {EUCLEAN, 57},
      {EBADMSG, 57},
      {ENOMEM, 57},
  };
  for (const auto& [err, dos] : cases)
    EXPECT_EQ(dosErrorFor(err), dos) << err;
}

TEST(FsQuery, ReadErrorWhileReadingRaises57) {
  // /proc/self/mem is a regular file that opens fine, and reading its first page (nothing is
  // mapped at address 0) fails with EIO.
  FsQuery query(10s);
  const LookupPlan plan{0, "/proc/self", {{"MEM", "MEM"}}};
  if (!query.canRead({}, plan).valueOr(false)) GTEST_SKIP() << "no readable /proc/self/mem here";
  Result<std::unique_ptr<ByteSource>> source = query.open({}, plan);
  ASSERT_TRUE(source) << source.error();
  try {
    (*source)->next();
    ADD_FAILURE() << "no error";
  } catch (const RunTimeError& e) {
    EXPECT_EQ(e.errorCode, 57);
  }
}

// A lookup request's bytes as the helper reads them: a stream flag, the root, a count and the
// components, each text a 32-bit length and its bytes.
std::string number(uint32_t n) {
  return std::string(reinterpret_cast<const char*>(&n), sizeof n);
}
std::string text(std::string_view s) {
  return number(uint32_t(s.size())) + std::string(s);
}

TEST(FsQueryHelper, ALookupThatIsCutOrTooLongIsRefusedAndTheHelperAnswersOn) {
  const std::string start = std::string(1, '\0') + text("/proc/self");
  const std::string whole = start + number(1) + text("status") + text("STATUS");
  struct Case {
    const char* name;
    std::string request;
    int32_t error;
    std::string payload;  // a lookup's answer: 1 opens, 0 is no regular file
  };
  const Case cases[] = {
      {"whole", whole, 0, "\1"},
      {"no components: a directory", start + number(0), 0, std::string(1, '\0')},
      {"empty", "", EINVAL, ""},
      {"cut in the root", std::string(1, '\0') + number(10) + "/proc", EINVAL, ""},
      {"cut in a component", start + number(1) + text("status") + number(6) + "STA", EINVAL, ""},
      {"no count", start, EINVAL, ""},
      {"a count and no components", start + number(2) + text("status") + text("STATUS"), EINVAL,
       ""},
      {"more components than a plan holds", start + number(1025), EINVAL, ""},
      {"bytes after the plan", whole + "x", EINVAL, ""},
  };
  auto started =
      HelperProcess::start(fs_protocol::serveQuestions, {}, fs_protocol::kServeRoomBytes);
  ASSERT_TRUE(started) << started.error();
  HelperProcess& helper = **started;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs_protocol::RequestHeader header{fs_protocol::Ask::kLookup, uint32_t(c.request.size())};
    std::string sent(reinterpret_cast<const char*>(&header), sizeof header);
    ASSERT_TRUE(helper.send((sent + c.request).data(), sizeof header + c.request.size()));
    fs_protocol::FrameHeader frame;
    do {
      ASSERT_EQ(helper.read(&frame, sizeof frame, std::chrono::steady_clock::now() + 10s),
                HelperProcess::Read::kComplete);
    } while (frame.error == fs_protocol::kProgress && frame.length == 0);
    std::string payload(frame.length, '\0');
    if (frame.length > 0) {
      ASSERT_EQ(helper.read(payload.data(), payload.size(), std::chrono::steady_clock::now() + 10s),
                HelperProcess::Read::kComplete);
    }
    EXPECT_EQ(frame.error, c.error);
    EXPECT_EQ(payload, c.payload);
  }
}

// The helpers this thread has started and that are still there.
std::vector<int> helpersOfThisThread() {
  std::ifstream children("/proc/self/task/" + std::to_string(gettid()) + "/children");
  std::vector<int> pids;
  for (int pid = 0; children >> pid;)
    pids.push_back(pid);
  return pids;
}

TEST(FsQuery, TheHelperPinsNoDirectoryAndHoldsNothingOfTheProgram) {
  // A helper stuck on a hung mount outlives the program: it must not keep the working
  // directory, or anything else the program had open, busy.
  FsQuery query(10s);
  const LookupPlan plan{0, "/proc/self", {{"STATUS", "STATUS"}}};
  ASSERT_TRUE(query.canRead({}, plan).valueOr(false));  // answered: the helper is serving
  const std::vector<int> helpers = helpersOfThisThread();
  ASSERT_EQ(helpers.size(), 1u);
  const std::filesystem::path proc = "/proc/" + std::to_string(helpers[0]);
  EXPECT_EQ(std::filesystem::read_symlink(proc / "cwd"), "/");
  std::vector<std::string> open;
  for (const auto& fd : std::filesystem::directory_iterator(proc / "fd"))
    open.push_back(fd.path().filename().string() + " " +
                   std::filesystem::read_symlink(fd.path()).string());
  std::sort(open.begin(), open.end());
  ASSERT_EQ(open.size(), 4u) << ::testing::PrintToString(open);
  EXPECT_EQ(open[0], "0 /dev/null");
  EXPECT_EQ(open[1], "1 /dev/null");
  EXPECT_EQ(open[2], "2 /dev/null");
  EXPECT_TRUE(open[3].starts_with("3 socket:")) << open[3];
}

TEST(FsQuery, AHelpersFailedCallsLeaveThisThreadsErrnoAlone) {
  // A helper may share this process's memory, and with it this thread's errno: the failures
  // it meets answering (a missing name) must not show here.
  FsQuery query(10s);
  for (int round = 0; round < 20; ++round) {
    errno = 0;
    const Result<Place> answer = query.place({}, "/nonexistent/spt-fs-query-test");
    EXPECT_EQ(answer.error(), ENOENT);
    EXPECT_EQ(errno, 0) << "round " << round;
  }
}

TEST(FsQuery, AFileIsReadOnlyWhenItIsARegularOne) {
  FsQuery query(10s);
  const Result<std::string> status = query.readFile({}, "/proc/self/status", 1 << 20);
  ASSERT_TRUE(status) << status.error();
  EXPECT_TRUE(status->starts_with("Name:")) << *status;
  EXPECT_EQ(query.readFile({}, "/dev/null", 100).error(), failure::kNotRegular);
  EXPECT_EQ(query.readFile({}, "/", 100).error(), failure::kNotRegular);
  const Result<std::string> missing = query.readFile({}, "/nonexistent/spt-fs-query-test", 100);
  EXPECT_FALSE(missing);
  EXPECT_EQ(missing.error(), ENOENT);
  // A kernel file reports no size: the cap is counted as the blocks come.
  EXPECT_EQ(query.readFile({}, "/proc/self/status", 10).error(), failure::kTooLarge);
  // After a stream given up half way the helper still answers.
  EXPECT_TRUE(query.place({}, "/"));
}

// A chain of directories whose path is longer than PATH_MAX, made and removed a component at a
// time (no call takes its whole name), with symbolic links in its last directory.
class DeepChain {
 public:
  DeepChain(const std::string& root, int depth) : root_(root), depth_(depth) {
    int dir = open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    for (int i = 0; i < depth && dir >= 0; ++i) {
      const std::string name = component(i);
      mkdirat(dir, name.c_str(), 0755);
      const int next = openat(dir, name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
      close(dir);
      dir = next;
      path_ += "/" + name;
    }
    last_ = dir;
  }
  ~DeepChain() {
    for (const std::string& link : links_)
      unlinkat(last_, link.c_str(), 0);
    close(last_);
    // From the deepest up, each through the chain of descriptors to its parent.
    for (int depth = depth_; depth > 0; --depth) {
      int dir = open(root_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
      for (int i = 0; i + 1 < depth && dir >= 0; ++i) {
        const int next = openat(dir, component(i).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        close(dir);
        dir = next;
      }
      unlinkat(dir, component(depth - 1).c_str(), AT_REMOVEDIR);
      close(dir);
    }
  }
  DeepChain(const DeepChain&) = delete;
  DeepChain& operator=(const DeepChain&) = delete;

  /// The chain's path below the root.
  const std::string& path() const { return path_; }
  bool made() const { return last_ >= 0; }
  void link(const std::string& name, const std::string& target) {
    if (symlinkat(target.c_str(), last_, name.c_str()) == 0) links_.push_back(name);
  }

 private:
  static std::string component(int i) { return std::string(250, char('a' + i)); }
  std::string root_;
  int depth_;
  std::string path_;
  int last_ = -1;
  std::vector<std::string> links_;
};

TEST(FsQuery, APathWalkedByComponentsFollowsLinksAsTheKernelDoes) {
  // Past PATH_MAX no single call takes the name: the helper walks it a component at a time
  // (as it does wherever the kernel's caches do not hold the whole walk), splicing in each
  // symbolic link's text as the kernel would.
  test::TempTree tree;
  DeepChain chain(tree.root(), 18);
  ASSERT_TRUE(chain.made());
  const std::string deep = tree.root() + chain.path();
  ASSERT_GT(deep.size(), size_t(PATH_MAX));
  const std::string shortDir = tree.dir("short/sub");
  tree.dir("short/sub2");
  const std::string file = tree.file("short/f.txt", "x");
  chain.link("abs", tree.path("short"));
  chain.link("rel", "abs/sub");
  chain.link("loop", "loop");
  chain.link("file", file);
  struct Case {
    std::string path;
    int error;
    std::string resolved;  // "" for an error
    bool directory;
  };
  const Case cases[] = {
      {deep + "/abs/sub", 0, shortDir, true},
      {deep + "/rel", 0, shortDir, true},
      {deep + "/rel/", 0, shortDir, true},
      {deep + "/rel/../sub2", 0, tree.path("short/sub2"), true},  // ".." after a link: physical
      {deep + "//abs/./sub", 0, shortDir, true},
      {deep + "/file", 0, file, false},
      {deep + "/file/", ENOTDIR, "", false},
      {deep + "/loop", ELOOP, "", false},
      {deep + "/abs/missing", ENOENT, "", false},
  };
  FsQuery query(10s);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.substr(deep.size()));
    const Result<Place> answer = query.placeWithPath({}, c.path);
    EXPECT_EQ(answer.error(), c.error);
    ASSERT_EQ(answer.ok(), c.error == 0);
    if (!answer) continue;
    EXPECT_EQ(answer->path, c.resolved);
    EXPECT_EQ(answer->directory, c.directory);
    EXPECT_NE(answer->mountId, 0u);
    // A drive's own question asks no name of /proc; it finds the same mount and kind.
    const Result<Place> unnamed = query.place({}, c.path);
    ASSERT_TRUE(unnamed.ok());
    EXPECT_EQ(unnamed->path, "");
    EXPECT_EQ(unnamed->directory, c.directory);
    EXPECT_EQ(unnamed->mountId, answer->mountId);
  }
}

TEST(FsQuery, TheProgramsOwnAnswerTakesTheTablesNumberOnlyForTheMountTheTableNames) {
  test::TempTree tree;
  const std::string dir = tree.root();
  using Outcome = fs_protocol::HereAnswer::Outcome;
  const fs_protocol::HereAnswer kernel = fs_protocol::placeHere(dir.c_str(), {});
  ASSERT_EQ(kernel.outcome, Outcome::kAnswer);
  const uint64_t unique = kernel.frame.uniqueMountId;
  if (unique == 0) GTEST_SKIP() << "the kernel gives no unique mount IDs (before Linux 6.8)";
  constexpr uint64_t kTableNumber = 987654;  // what a table read earlier may say
  struct Case {
    const char* name;
    MountKey expected;
    uint64_t mountId;  // the answer's table number
  };
  const Case kCases[] = {
      {"the mount the table names: its number taken from the table",
       {kTableNumber, unique},
       kTableNumber},
      {"another mount (one made since): its number asked of the kernel",
       {kTableNumber, unique + 1},
       kernel.frame.mountId},
      {"a table without unique IDs: the kernel asked", {kTableNumber, 0}, kernel.frame.mountId},
  };
  for (const Case& c : kCases) {
    const fs_protocol::HereAnswer here = fs_protocol::placeHere(dir.c_str(), c.expected);
    ASSERT_EQ(here.outcome, Outcome::kAnswer) << c.name;
    EXPECT_EQ(here.frame.mountId, c.mountId) << c.name;
    EXPECT_EQ(here.frame.uniqueMountId, unique) << c.name;
    EXPECT_EQ(here.frame.mode, uint32_t(S_IFDIR)) << c.name;
    EXPECT_GT(here.frame.counts.fragmentSize, 0u) << c.name;
  }
}

TEST(FsQuery, TheEndCollectsTheHelper) {
  std::vector<int> helpers;
  {
    FsQuery query(10s);
    query.prepare();
    helpers = helpersOfThisThread();
    ASSERT_EQ(helpers.size(), 1u);
  }
  // Collected, not left as a zombie or running.
  EXPECT_FALSE(std::filesystem::exists("/proc/" + std::to_string(helpers[0])));
}

}  // namespace
}  // namespace spt::host
