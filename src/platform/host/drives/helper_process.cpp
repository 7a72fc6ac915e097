// Helper processes: a clone that shares the program's memory (or a fork where a clone cannot be
// used), a clean child, a socket read against a deadline, and children let go of without a wait
// (and collected at the end, within a limit). Everything the child runs makes raw system calls
// only and touches only its own region: a stack and room that stay mapped, and are never given
// to another child, until it has been collected.
#include "platform/host/drives/helper_process.h"

#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "platform/host/drives/raw_syscalls.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define SPT_HELPER_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
#define SPT_HELPER_SANITIZED 1
#endif
#endif

namespace spt::host {
namespace {

constexpr int kAnswerFd = 3;
constexpr size_t kPage = 4096;
// The child's calls nest a few frames of at most a few KiB each.
constexpr size_t kStackBytes = 64 * 1024;

#ifdef SPT_HELPER_SANITIZED
// The sanitizers keep per-thread state (shadow stacks, thread records) that a clone sharing
// this thread's memory and thread pointer would corrupt: their builds fork.
constexpr bool kClones = false;
#else
constexpr bool kClones = sys::kErrnoFree;
#endif

// What the child reads at its start, in its own region.
struct Launch {
  HelperProcess::Work work;
  int socketFd;
  int cpu;  // the parent's processor at the start, or -1
  HelperProcess::Start start;
};

}  // namespace

// One child's memory: a guard page, its stack, then its Launch, request and room.
struct HelperProcess::Region {
  char* base = nullptr;
  size_t size = 0;
  char* stackTop() const { return base + kPage + kStackBytes; }
};

namespace {

// Children let go of before they ended, with the region each may still use, and the regions of
// children collected, free for the next one.
struct Books {
  std::mutex lock;
  std::vector<std::pair<pid_t, HelperProcess::Region*>> pending;
  std::vector<HelperProcess::Region*> free;
};

Books& books() {
  static Books* all = new Books;  // never destroyed: a child may outlive every destructor
  return *all;
}

size_t roundedToPage(size_t n) {
  return (n + kPage - 1) / kPage * kPage;
}

size_t roundedTo16(size_t n) {
  return (n + 15) / 16 * 16;
}

HelperProcess::Region* takeRegion(size_t bytes) {
  {
    std::lock_guard guard(books().lock);
    auto& free = books().free;
    for (auto it = free.begin(); it != free.end(); ++it) {
      if ((*it)->size >= bytes) {
        HelperProcess::Region* region = *it;
        free.erase(it);
        return region;
      }
    }
  }
  const size_t size = roundedToPage(bytes);
  void* base = mmap(nullptr, size, PROT_READ | PROT_WRITE,
                    MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
  if (base == MAP_FAILED) return nullptr;
  mprotect(base, kPage, PROT_NONE);  // a stack that overflows faults instead of writing on
  return new HelperProcess::Region{static_cast<char*>(base), size};
}

void giveRegion(HelperProcess::Region* region) {
  if (region == nullptr) return;
  std::lock_guard guard(books().lock);
  books().free.push_back(region);
}

// Closes every descriptor from first on, the slow way where the kernel has no close_range.
void closeFrom(int first) {
  if (sys::closeFrom(first)) return;
  rlimit limit{};
  long last = 65536;
  if (sys::call(SYS_prlimit64, 0, RLIMIT_NOFILE, 0, sys::word(&limit)) == 0 &&
      limit.rlim_cur != RLIM_INFINITY)
    last = std::min<long>(long(limit.rlim_cur), last);
  for (long fd = first; fd < last; ++fd)
    sys::close(int(fd));
}

[[noreturn]] void runChild(const Launch& launch) {
  // On the parent's processor: the parent only waits while the child works, and waking a flow
  // on another processor costs more (an interrupt between processors, in a virtual machine an
  // exit to the host) than the child's whole question. A child stuck in the kernel sleeps
  // there and holds the processor from nobody.
  if (launch.cpu >= 0) {
    cpu_set_t mask;
    CPU_ZERO(&mask);
    CPU_SET(launch.cpu, &mask);
    sys::call(SYS_sched_setaffinity, 0, sizeof mask, sys::word(&mask));
  }
  // Every signal stays blocked, as the parent had them around the start: none of the parent's
  // handlers (the terminal's among them) can run here, and resetting each one would cost a
  // system call apiece. SIGKILL, which abandoning a child sends, cannot be blocked; a write to a
  // closed socket fails instead of raising SIGPIPE.

  // Nothing of the parent's stays open here: a child stuck in the kernel must not hold the
  // terminal, a test runner's pipes or anything else that someone waits on to close. Each step
  // reuses a descriptor number that is there already, so that none fails at a low limit on
  // open files.
  if (launch.socketFd != kAnswerFd && sys::dup3(launch.socketFd, kAnswerFd) < 0) sys::exitNow(1);
  for (int fd = 0; fd < kAnswerFd; ++fd)
    sys::close(fd);
  if (sys::openat(AT_FDCWD, "/dev/null", O_RDWR) == 0) {
    sys::dup3(0, 1);
    sys::dup3(0, 2);
  }
  closeFrom(kAnswerFd + 1);

  launch.work(launch.start);
  sys::exitNow(0);
}

// Valgrind stops the whole program at a clone that shares memory without being a thread; it
// is recognised by the preload it puts into the environment (of a static program too).
bool underValgrind() {
  static const bool found = [] {
    const char* preload = std::getenv("LD_PRELOAD");
    return preload != nullptr && std::strstr(preload, "vgpreload") != nullptr;
  }();
  return found;
}

[[gnu::noinline]] int cloneEntry(void* launch) {
  runChild(*static_cast<const Launch*>(launch));
}

// Collects a child that has ended (or that is no child of ours any more); true when it is gone.
bool collected(pid_t pid) {
  int status = 0;
  const pid_t r = waitpid(pid, &status, WNOHANG);
  return r == pid || (r < 0 && errno == ECHILD);
}

// Collects the children that have ended since they were let go of, without waiting.
void reapHelpers() {
  std::lock_guard guard(books().lock);
  std::erase_if(books().pending, [](const auto& child) {
    if (!collected(child.first)) return false;
    if (child.second != nullptr) books().free.push_back(child.second);
    return true;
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

std::vector<pid_t> HelperProcess::collectAll(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::lock_guard guard(books().lock);
  std::vector<pid_t> held;
  std::erase_if(books().pending, [&](const auto& child) {
    if (!collected(child.first)) {
      waitForEnd(child.first, deadline);
      if (!collected(child.first)) {
        held.push_back(child.first);  // held by the kernel: its region stays its own
        return false;
      }
    }
    if (child.second != nullptr) books().free.push_back(child.second);
    return true;
  });
  return held;
}

Result<std::unique_ptr<HelperProcess>> HelperProcess::start(Work work, std::string_view request,
                                                            size_t roomSize) {
  reapHelpers();
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return Failed{errno};
  const size_t launchAt = kPage + kStackBytes;
  const size_t requestAt = launchAt + roundedTo16(sizeof(Launch));
  const size_t roomAt = requestAt + roundedTo16(request.size() + 1);
  Region* region = takeRegion(roomAt + roomSize);
  if (region == nullptr) {
    close(fds[0]);
    close(fds[1]);
    return Failed{ENOMEM};
  }
  char* const copy = region->base + requestAt;
  if (!request.empty()) std::memcpy(copy, request.data(), request.size());
  copy[request.size()] = '\0';
  auto* launch = new (region->base + launchAt)
      Launch{work, fds[1], sched_getcpu(),
             Start{kAnswerFd, copy, request.size(), region->base + roomAt, roomSize}};

  // No signal handler may run in the child: it keeps them all blocked.
  sigset_t all, saved;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &saved);
  pid_t pid = -1;
  int startError = 0;
  bool shared = false;
  // A clone shares this thread's thread pointer: only the main thread's lives as long as the
  // memory does.
  if (kClones && gettid() == getpid() && !underValgrind()) {
    pid = clone(cloneEntry, region->stackTop(), CLONE_VM | SIGCHLD, launch);
    startError = errno;
    shared = pid > 0;
  }
  // Where a clone is refused outright (an emulator, a filter on system calls): a fork.
  if (!shared && (pid == -1 && startError != EAGAIN && startError != ENOMEM)) {
    pid = fork();
    startError = errno;
    if (pid == 0) cloneEntry(launch);  // the same entry as a clone's, one copy of its code
  }
  pthread_sigmask(SIG_SETMASK, &saved, nullptr);

  close(fds[1]);
  if (pid < 0) {
    close(fds[0]);
    giveRegion(region);
    return Failed{startError};
  }
  if (!shared) {
    giveRegion(region);  // the fork has its own copy
    region = nullptr;
  }
  return std::unique_ptr<HelperProcess>(new HelperProcess(pid, fds[0], region, shared));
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
    const long n = readNow(out + got, size - got);
    if (n < 0) return Read::kEnded;
    got += size_t(n);
  }
  return Read::kComplete;
}

long HelperProcess::readNow(void* buffer, size_t size) {
  if (fd_ < 0) return -1;
  for (;;) {
    const ssize_t n = recv(fd_, buffer, size, MSG_DONTWAIT);
    if (n > 0) return n;
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
    release();
    return -1;
  }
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
    // A child the kernel holds ignores even this: a request a FUSE daemon has read, or a hard
    // NFS mount, keeps it until the file system answers. One still in a killable wait goes now.
    kill(pid_, SIGKILL);
    release();
  }
}

void HelperProcess::finish() {
  release();
}

void HelperProcess::release() {
  if (fd_ >= 0) {
    close(fd_);
    fd_ = -1;
  }
  if (pid_ <= 0) return;
  if (collected(pid_)) {
    giveRegion(region_);
  } else {
    std::lock_guard guard(books().lock);
    books().pending.emplace_back(pid_, region_);
  }
  region_ = nullptr;
  pid_ = -1;
}

}  // namespace spt::host
