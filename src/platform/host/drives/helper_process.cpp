// Helper processes: fork, a clean child, a socket read against a deadline, and children let go of
// without a wait (and collected at the end, within a limit). Everything between fork and _exit in
// the child is async-signal-safe.
#include "platform/host/drives/helper_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <mutex>
#include <vector>

#include "platform/host/shared/messages.h"
#include "platform/run_time_error.h"

namespace spt::host {
namespace {

constexpr int kAnswerFd = 3;

// Children let go of before they ended, collected once they have.
std::mutex& pendingLock() {
  static std::mutex lock;
  return lock;
}
std::vector<pid_t>& pending() {
  static std::vector<pid_t> pids;
  return pids;
}

void closeFrom(int first) {
#ifdef SYS_close_range
  if (syscall(SYS_close_range, unsigned(first), ~0U, 0U) == 0) return;
#endif
  rlimit limit{};
  rlim_t last = 65536;
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
    last = std::min<rlim_t>(limit.rlim_cur, last);
  for (rlim_t fd = rlim_t(first); fd < last; ++fd)
    close(int(fd));
}

[[noreturn]] void runChild(int answerFd, HelperProcess::Work work, const void* request) {
  // Every signal stays blocked, as the parent had them around the fork: none of the parent's
  // handlers (the terminal's among them) can run here, and resetting each one would cost a
  // system call apiece. SIGKILL, which abandoning a child sends, cannot be blocked; a write to a
  // closed socket fails instead of raising SIGPIPE.

  // Nothing of the parent's stays open here: a child stuck in the kernel must not hold the
  // terminal, a test runner's pipes or anything else that someone waits on to close.
  const int answer = fcntl(answerFd, F_DUPFD, kAnswerFd);
  const int null = open("/dev/null", O_RDWR);
  for (int fd = 0; fd < kAnswerFd; ++fd) {
    if (null >= 0) {
      if (null != fd) dup2(null, fd);
    } else {
      close(fd);
    }
  }
  if (answer < 0) _exit(1);
  if (answer != kAnswerFd) dup2(answer, kAnswerFd);
  closeFrom(kAnswerFd + 1);

  work(kAnswerFd, request);
  _exit(0);
}

// Collects the children that have ended since they were let go of, without waiting.
void reapHelpers() {
  std::lock_guard guard(pendingLock());
  auto& pids = pending();
  std::erase_if(pids, [](pid_t pid) {
    int status = 0;
    const pid_t r = waitpid(pid, &status, WNOHANG);
    return r == pid || (r < 0 && errno == ECHILD);
  });
}

// Sleeps until the child pid ends or the deadline passes; true when it has ended (not yet
// collected). Never spins: a pidfd where the kernel has them, else short sleeps.
bool waitForEnd(pid_t pid, std::chrono::steady_clock::time_point deadline) {
  using std::chrono::steady_clock;
#ifdef SYS_pidfd_open
  const int pidfd = int(syscall(SYS_pidfd_open, pid, 0));
  if (pidfd >= 0) {
    pollfd p{pidfd, POLLIN, 0};
    int ready = 0;
    for (;;) {
      const auto left =
          std::chrono::ceil<std::chrono::milliseconds>(deadline - steady_clock::now()).count();
      ready = poll(&p, 1, int(std::max<int64_t>(left, 0)));
      if (!(ready < 0 && errno == EINTR)) break;
    }
    close(pidfd);
    return ready > 0;
  }
#endif
  siginfo_t info{};
  for (;;) {
    info.si_pid = 0;
    if (waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return true;
    if (info.si_pid == pid) return true;
    if (steady_clock::now() >= deadline) return false;
    timespec nap{0, 1'000'000};
    nanosleep(&nap, nullptr);
  }
}

}  // namespace

void HelperProcess::collectAll(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::lock_guard guard(pendingLock());
  std::erase_if(pending(), [&](pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) != 0) return true;  // collected, or no child of ours
    waitForEnd(pid, deadline);
    const pid_t r = waitpid(pid, &status, WNOHANG);
    return r == pid || (r < 0 && errno == ECHILD);
  });
}

HelperProcess::HelperProcess(Work work, const void* request) {
  reapHelpers();
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
    deferMessage(failureMessage("cannot start the file-system helper", errno));
    throw RunTimeError(errc::kNotReady);
  }

  // No signal handler may run in the child: it keeps them all blocked.
  sigset_t all, saved;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &saved);
  const pid_t pid = fork();
  if (pid == 0) runChild(fds[1], work, request);
  pthread_sigmask(SIG_SETMASK, &saved, nullptr);

  close(fds[1]);
  if (pid < 0) {
    deferMessage(failureMessage("cannot start the file-system helper", errno));
    close(fds[0]);
    throw RunTimeError(errc::kNotReady);
  }
  pid_ = pid;
  fd_ = fds[0];
}

HelperProcess::~HelperProcess() {
  abandon();
}

HelperProcess::Read HelperProcess::read(void* buffer, size_t size, Clock::time_point deadline) {
  auto* out = static_cast<char*>(buffer);
  size_t got = 0;
  while (got < size) {
    if (fd_ < 0) return Read::kEnded;
    const auto now = Clock::now();
    if (now >= deadline) {
      abandon();
      return Read::kTimedOut;
    }
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
    pollfd p{fd_, POLLIN, 0};
    const int ready = poll(&p, 1, int(std::min<int64_t>(left.count(), 60'000)));
    if (ready < 0 && errno != EINTR) {
      release();
      return Read::kEnded;
    }
    if (ready <= 0) continue;
    const ssize_t n = ::read(fd_, out + got, size - got);
    if (n > 0) {
      got += size_t(n);
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
      release();
      return Read::kEnded;
    }
  }
  return Read::kComplete;
}

bool HelperProcess::send(const void* data, size_t size) {
  const auto* p = static_cast<const char*>(data);
  while (size > 0 && fd_ >= 0) {
    const ssize_t n = ::send(fd_, p, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= size_t(n);
  }
  return size == 0;
}

void HelperProcess::abandon() {
  if (fd_ >= 0) {
    close(fd_);
    fd_ = -1;
  }
  if (pid_ > 0) {
    // A child sleeping in the kernel ignores even this, but one in a killable wait (FUSE, soft
    // NFS) goes now instead of whenever its file system answers.
    kill(pid_, SIGKILL);
    release();
  }
}

void HelperProcess::release() {
  if (fd_ >= 0) {
    close(fd_);
    fd_ = -1;
  }
  if (pid_ <= 0) return;
  int status = 0;
  if (waitpid(pid_, &status, WNOHANG) != pid_) {
    std::lock_guard guard(pendingLock());
    pending().push_back(pid_);
  }
  pid_ = -1;
}

}  // namespace spt::host
