// Helper processes: the child holds nothing of the parent's, a late child is let go of, and a
// child that ends without an answer is told apart from one that is late.
#include "platform/host/drives/helper_process.h"

#include <poll.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

namespace spt::host {
namespace {

using namespace std::chrono_literals;
using Clock = HelperProcess::Clock;

void waitForParentToLetGo(int fd) {
  pollfd p{fd, 0, 0};
  while (poll(&p, 1, -1) < 0 || (p.revents & (POLLERR | POLLHUP)) == 0) {
  }
}

void readyThenWait(int fd, const void*) {
  const char ready = 'R';
  if (write(fd, &ready, 1) == 1) waitForParentToLetGo(fd);
}

void answerHello(int fd, const void* request) {
  const char* text = static_cast<const char*>(request);
  [[maybe_unused]] const ssize_t n = write(fd, text, 5);
}

void sayNothing(int, const void*) {}

TEST(HelperProcess, ChildHoldsOnlyItsAnswerPipe) {
  // A descriptor the parent leaves open across fork, as a test runner's output pipe would be.
  int inherited[2];
  ASSERT_EQ(pipe(inherited), 0);

  HelperProcess helper(readyThenWait, nullptr);
  char ready = 0;
  ASSERT_EQ(helper.read(&ready, 1, Clock::now() + 10s), HelperProcess::Read::kComplete);
  EXPECT_EQ(ready, 'R');

  const std::string fdDir = "/proc/" + std::to_string(helper.pid()) + "/fd";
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
  HelperProcess helper(readyThenWait, nullptr);
  char ready = 0;
  ASSERT_EQ(helper.read(&ready, 1, Clock::now() + 10s), HelperProcess::Read::kComplete);
  char more = 0;
  EXPECT_EQ(helper.read(&more, 1, Clock::now() + 50ms), HelperProcess::Read::kTimedOut);
  // Abandoned: further reads do not wait at all.
  EXPECT_EQ(helper.read(&more, 1, Clock::now() + 10s), HelperProcess::Read::kEnded);
}

TEST(HelperProcess, AnswerAndEnd) {
  char request[] = "hello";
  HelperProcess helper(answerHello, request);
  request[0] = 'J';  // the child has its own copy from the fork
  char answer[5];
  ASSERT_EQ(helper.read(answer, 5, Clock::now() + 10s), HelperProcess::Read::kComplete);
  EXPECT_EQ(std::string(answer, 5), "hello");
  EXPECT_EQ(helper.read(answer, 1, Clock::now() + 10s), HelperProcess::Read::kEnded);

  HelperProcess silent(sayNothing, nullptr);
  EXPECT_EQ(silent.read(answer, 1, Clock::now() + 10s), HelperProcess::Read::kEnded);
}

}  // namespace
}  // namespace spt::host
