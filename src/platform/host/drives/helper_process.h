// A child process for work that may never come back (a statfs on a hung NFS or FUSE mount sleeps
// uninterruptibly, and a thread doing it would keep the whole program from exiting). The child
// answers over a socket that the parent reads with a deadline (and may send more requests on); a
// late child is abandoned: killed if it can be, never waited for, holding nothing of the
// parent's but its end of that socket. Where it can, the child is a clone that shares the
// program's memory (no copy of it to make), with a stack and working room of its own.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace spt::host {

class HelperProcess {
 public:
  using Clock = std::chrono::steady_clock;

  /// What the child starts with, all in memory of its own: its answer socket, its copy of the
  /// request, and room to work in (zeroed the first time, reused after a helper that ended).
  struct Start {
    int answerFd = -1;
    const char* request = nullptr;
    size_t requestSize = 0;
    void* room = nullptr;
    size_t roomSize = 0;
  };
  /// The child's work: writes its answer to start.answerFd (and may read further requests from
  /// it). It may share the program's memory, so it may only make system calls through
  /// raw_syscalls.h and touch nothing but start's memory and its own stack: no allocation, no
  /// locks, no errno, no C library call that keeps state.
  using Work = void (*)(const Start& start);

  /// Starts the child with stdin, stdout and stderr on /dev/null, every other descriptor but
  /// the answer socket (descriptor 3) closed, and every signal blocked (SIGKILL ends it).
  /// The errno when no process can be started.
  static Result<std::unique_ptr<HelperProcess>> start(Work work, std::string_view request,
                                                      size_t roomSize);
  ~HelperProcess();
  HelperProcess(const HelperProcess&) = delete;
  HelperProcess& operator=(const HelperProcess&) = delete;

  enum class Read { kComplete, kEnded, kTimedOut };
  /// Reads exactly size bytes of the answer. kEnded when the child closed its end first;
  /// kTimedOut when the deadline passed, and then the child is abandoned.
  Read read(void* buffer, size_t size, Clock::time_point deadline);
  /// Reads at most size bytes that are there now, never waiting: their count, 0 when none has
  /// come yet, -1 when the child has ended (it is then let go of).
  long readNow(void* buffer, size_t size);

  /// Sends size bytes to the child, never waiting; false when they cannot all go (the child has
  /// ended, or is not reading).
  bool send(const void* data, size_t size);

  /// Stops listening: closes the socket and kills the child if it is still there, without
  /// waiting.
  void abandon();
  /// Stops listening to a child that waits for a request: closes the socket, at which it ends
  /// by itself (its time and its profile, under a profiler, counted), without waiting.
  void finish();

  pid_t pid() const { return pid_; }
  /// The socket, for poll; -1 once let go of.
  int fd() const { return fd_; }

  /// Collects the children let go of (abandoned, or whose answers ended), waiting for them at
  /// most limit in all: a killed child ends at once, so only one the kernel holds on a hung file
  /// system is left behind. For the end of the program, so that its children's time is counted
  /// in its own and nothing of it outlives it. The children still there: those the kernel holds.
  static std::vector<pid_t> collectAll(std::chrono::milliseconds limit);
  /// Still listened to: not abandoned, and its answers have not ended.
  bool listening() const { return fd_ >= 0; }
  /// Whether this child shares the program's memory (a clone) rather than a copy (a fork).
  bool sharesMemory() const { return shared_; }

  struct Region;

 private:
  HelperProcess(pid_t pid, int fd, Region* region, bool shared)
      : pid_(pid), fd_(fd), region_(region), shared_(shared) {}
  void release();
  pid_t pid_ = -1;
  int fd_ = -1;
  /// The child's stack and room while it may still use them (a clone's); nullptr for a fork's.
  Region* region_ = nullptr;
  bool shared_ = false;
};

}  // namespace spt::host
