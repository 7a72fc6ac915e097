// Helper processes: the child holds nothing of the parent's, a late child is let go of, and a
// child that ends without an answer is told apart from one that is late.
#include "platform/host/drives/helper_process.h"

#include <poll.h>
#include <unistd.h>

#include "platform/host/drives/raw_syscalls.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace spt::host {
namespace {

using namespace std::chrono_literals;
using Clock = HelperProcess::Clock;

// The children below may share this process's memory: raw system calls only.
void waitForParentToLetGo(int fd) {
  pollfd p{fd, 0, 0};
  while (sys::pollForever(&p, 1) < 0 || (p.revents & (POLLERR | POLLHUP)) == 0) {
  }
}

void readyThenWait(const HelperProcess::Start& start) {
  const char ready = 'R';
  if (sys::write(start.answerFd, &ready, 1) == 1) waitForParentToLetGo(start.answerFd);
}

void answerRequest(const HelperProcess::Start& start) {
  sys::write(start.answerFd, start.request, start.requestSize);
}

void sayNothing(const HelperProcess::Start&) {}

// A child that fails a system call on purpose, then answers.
void failThenAnswer(const HelperProcess::Start& start) {
  sys::openat(AT_FDCWD, "/nonexistent/spt-helper-test", O_RDONLY);
  const char done = 'D';
  sys::write(start.answerFd, &done, 1);
}

std::unique_ptr<HelperProcess> started(HelperProcess::Work work, std::string_view request = {}) {
  auto helper = HelperProcess::start(work, request, 0);
  EXPECT_TRUE(helper) << helper.error();
  return helper ? std::move(*helper) : nullptr;
}

TEST(HelperProcess, ChildHoldsOnlyItsAnswerPipe) {
  // A descriptor the parent leaves open across fork, as a test runner's output pipe would be.
  int inherited[2];
  ASSERT_EQ(pipe(inherited), 0);

  const auto helper = started(readyThenWait);
  ASSERT_NE(helper, nullptr);
  char ready = 0;
  ASSERT_EQ(helper->read(&ready, 1, Clock::now() + 10s), HelperProcess::Read::kComplete);
  EXPECT_EQ(ready, 'R');

  const std::string fdDir = "/proc/" + std::to_string(helper->pid()) + "/fd";
  std::set<std::string> open;
  for (const auto& entry : std::filesystem::directory_iterator(fdDir))
    open.insert(entry.path().filename().string());
  EXPECT_EQ(open, (std::set<std::string>{"0", "1", "2", "3"}));
  for (const char* fd : {"0", "1", "2"})
    EXPECT_EQ(std::filesystem::read_symlink(fdDir + "/" + fd), "/dev/null");

  close(inherited[0]);
  close(inherited[1]);
}

TEST(HelperProcess, LateChildIsLetGoOf) {
  const auto helper = started(readyThenWait);
  ASSERT_NE(helper, nullptr);
  char ready = 0;
  ASSERT_EQ(helper->read(&ready, 1, Clock::now() + 10s), HelperProcess::Read::kComplete);
  char more = 0;
  EXPECT_EQ(helper->read(&more, 1, Clock::now() + 50ms), HelperProcess::Read::kTimedOut);
  // Abandoned: further reads do not wait at all.
  EXPECT_EQ(helper->read(&more, 1, Clock::now() + 10s), HelperProcess::Read::kEnded);
}

TEST(HelperProcess, AnswerAndEnd) {
  std::string request = "hello";
  const auto helper = started(answerRequest, request);
  ASSERT_NE(helper, nullptr);
  request[0] = 'J';  // the child has its own copy, made at the start
  char answer[5];
  ASSERT_EQ(helper->read(answer, 5, Clock::now() + 10s), HelperProcess::Read::kComplete);
  EXPECT_EQ(std::string(answer, 5), "hello");
  EXPECT_EQ(helper->read(answer, 1, Clock::now() + 10s), HelperProcess::Read::kEnded);

  const auto silent = started(sayNothing);
  ASSERT_NE(silent, nullptr);
  EXPECT_EQ(silent->read(answer, 1, Clock::now() + 10s), HelperProcess::Read::kEnded);
}

TEST(HelperProcess, TheChildsFailuresLeaveThisThreadsErrnoAlone) {
  // A clone shares this thread's memory, its errno among it: the child's failed call must not
  // show here. Nothing this thread does between the start and the answer fails.
  for (int round = 0; round < 20; ++round) {
    errno = 0;
    const auto helper = started(failThenAnswer);
    ASSERT_NE(helper, nullptr);
    errno = 0;
    char done = 0;
    ASSERT_EQ(helper->read(&done, 1, Clock::now() + 10s), HelperProcess::Read::kComplete);
    EXPECT_EQ(errno, 0) << "round " << round << (helper->sharesMemory() ? ", a clone" : ", a fork");
  }
}

TEST(HelperProcess, ManyChildrenEachKeepTheirOwnRequest) {
  // Started one after another and answering together: no child's request or stack is another's.
  std::vector<std::unique_ptr<HelperProcess>> helpers;
  for (int i = 0; i < 16; ++i)
    helpers.push_back(started(answerRequest, "child" + std::to_string(i % 10)));
  for (size_t i = 0; i < helpers.size(); ++i) {
    ASSERT_NE(helpers[i], nullptr);
    char answer[6];
    ASSERT_EQ(helpers[i]->read(answer, 6, Clock::now() + 10s), HelperProcess::Read::kComplete);
    EXPECT_EQ(std::string(answer, 6), "child" + std::to_string(i % 10));
  }
}

}  // namespace
}  // namespace spt::host
