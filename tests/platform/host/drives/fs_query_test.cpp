// File-system questions: host errors as DOS error numbers, a read error met while the helper
// passes a file's bytes on, what a helper holds, and a helper's failures kept to itself.
#include "platform/host/drives/fs_query.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/run_time_error.h"

namespace spt::host {
namespace {

using namespace std::chrono_literals;

TEST(DosErrors, FromHostErrors) {
  const std::pair<int, int16_t> cases[] = {
      {ENOENT, 0},       {ENOTDIR, 0},   {EACCES, 0},     {ELOOP, 0},    {ENOMEDIUM, 71},
      {ENXIO, 71},       {ENOTCONN, 71}, {ETIMEDOUT, 71}, {ESTALE, 71},  {EHOSTDOWN, 71},
      {EMEDIUMTYPE, 72}, {EIO, 57},      {EUCLEAN, 57},   {EBADMSG, 57}, {ENOMEM, 57},
  };
  for (const auto& [err, dos] : cases)
    EXPECT_EQ(dosErrorFor(err), dos) << err;
}

TEST(FsQuery, ReadErrorWhileReadingRaises57) {
  // /proc/self/mem is a regular file that opens fine, and reading its first page (nothing is
  // mapped at address 0) fails with EIO.
  FsQuery query(10s);
  const LookupPlan plan{0, "/proc/self", {{"MEM", "MEM"}}};
  if (!query.canRead({}, plan)) GTEST_SKIP() << "no readable /proc/self/mem here";
  auto source = query.open({}, plan);
  ASSERT_NE(source, nullptr);
  try {
    source->next();
    ADD_FAILURE() << "no error";
  } catch (const RunTimeError& e) {
    EXPECT_EQ(e.errorCode, 57);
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
  ASSERT_TRUE(query.canRead({}, plan));  // answered: the helper is serving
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
    const PlaceAnswer answer = query.place({}, "/nonexistent/spt-fs-query-test");
    EXPECT_EQ(answer.error, ENOENT);
    EXPECT_EQ(errno, 0) << "round " << round;
  }
}

TEST(FsQuery, AFileIsReadOnlyWhenItIsARegularOne) {
  using Outcome = FileRead::Outcome;
  FsQuery query(10s);
  EXPECT_EQ(query.readFile({}, "/proc/self/status", 1 << 20).outcome, Outcome::kRead);
  EXPECT_EQ(query.readFile({}, "/dev/null", 100).outcome, Outcome::kNotRegular);
  EXPECT_EQ(query.readFile({}, "/", 100).outcome, Outcome::kNotRegular);
  const FileRead missing = query.readFile({}, "/nonexistent/spt-fs-query-test", 100);
  EXPECT_EQ(missing.outcome, Outcome::kFailed);
  EXPECT_EQ(missing.error, ENOENT);
  // A kernel file reports no size: the cap is counted as the blocks come.
  EXPECT_EQ(query.readFile({}, "/proc/self/status", 10).outcome, Outcome::kTooLarge);
  // After a stream given up half way the helper still answers.
  EXPECT_EQ(query.place({}, "/").error, 0);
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
