// A child process for work that may never come back (a statfs on a hung NFS or FUSE mount sleeps
// uninterruptibly, and a thread doing it would keep the whole program from exiting). The child
// answers over a socket that the parent reads with a deadline (and may send more requests on); a
// late child is abandoned: killed if it can be, never waited for, holding nothing of the
// parent's but its end of that socket.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>

namespace spt::host {

class HelperProcess {
 public:
  using Clock = std::chrono::steady_clock;
  /// The child's work: writes its answer to answerFd (and may read further requests from it). It
  /// runs after fork in a program with other threads, so it may call only async-signal-safe
  /// functions (no allocation, no locks, no stdio); request points into the parent's memory as
  /// it was at the fork.
  using Work = void (*)(int answerFd, const void* request);

  /// Starts the child with stdin, stdout and stderr on /dev/null, every other descriptor but the
  /// answer socket closed, and every signal blocked (SIGKILL ends it). Raises RunTimeError 71
  /// when no process can be started.
  HelperProcess(Work work, const void* request);
  ~HelperProcess();
  HelperProcess(const HelperProcess&) = delete;
  HelperProcess& operator=(const HelperProcess&) = delete;

  enum class Read { kComplete, kEnded, kTimedOut };
  /// Reads exactly size bytes of the answer. kEnded when the child closed its end first;
  /// kTimedOut when the deadline passed, and then the child is abandoned.
  Read read(void* buffer, size_t size, Clock::time_point deadline);

  /// Sends size bytes to the child, never waiting; false when they cannot all go (the child has
  /// ended, or is not reading).
  bool send(const void* data, size_t size);

  /// Stops listening: closes the socket and kills the child if it is still there, without
  /// waiting.
  void abandon();

  pid_t pid() const { return pid_; }

  /// Collects the children let go of (abandoned, or whose answers ended), waiting for them at
  /// most limit in all: a killed child ends at once, so only one the kernel holds on a hung file
  /// system is left behind. For the end of the program, so that its children's time is counted
  /// in its own and nothing of it outlives it.
  static void collectAll(std::chrono::milliseconds limit);
  /// Still listened to: not abandoned, and its answers have not ended.
  bool listening() const { return fd_ >= 0; }

 private:
  void release();
  pid_t pid_ = -1;
  int fd_ = -1;
};

}  // namespace spt::host
