// A child process for work that may never come back (a statfs on a hung NFS or FUSE mount sleeps
// uninterruptibly, and a thread doing it would keep the whole program from exiting). The child
// answers over a pipe that the parent reads with a deadline; a late child is abandoned: killed if
// it can be, never waited for, holding nothing of the parent's but its end of that pipe.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>

namespace spt::host {

class HelperProcess {
 public:
  using Clock = std::chrono::steady_clock;
  /// The child's work: writes its answer to answerFd. It runs after fork in a program with other
  /// threads, so it may call only async-signal-safe functions (no allocation, no locks, no
  /// stdio); request points into the parent's memory as it was at the fork.
  using Work = void (*)(int answerFd, const void* request);

  /// Starts the child with stdin, stdout and stderr on /dev/null, every other descriptor but the
  /// answer pipe closed, and signals at their defaults. Raises RunTimeError 71 when no process
  /// can be started.
  HelperProcess(Work work, const void* request);
  ~HelperProcess();
  HelperProcess(const HelperProcess&) = delete;
  HelperProcess& operator=(const HelperProcess&) = delete;

  enum class Read { kComplete, kEnded, kTimedOut };
  /// Reads exactly size bytes of the answer. kEnded when the child closed its end first;
  /// kTimedOut when the deadline passed, and then the child is abandoned.
  Read read(void* buffer, size_t size, Clock::time_point deadline);

  /// Stops listening: closes the pipe and kills the child if it is still there, without waiting.
  void abandon();

  pid_t pid() const { return pid_; }

 private:
  void release();
  pid_t pid_ = -1;
  int fd_ = -1;
};

/// Collects children that have ended since they were abandoned (no waiting). Called by every
/// HelperProcess; exposed for tests.
void reapHelpers();

}  // namespace spt::host
