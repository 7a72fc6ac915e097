// System calls made without the C library, for the file-system helper: a helper that shares the
// program's memory (clone with CLONE_VM) also shares the thread-local errno of the thread that
// started it, so it must never call a wrapper that writes errno. Each call returns its result,
// or -errno on failure. Only the calls the helper needs.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <type_traits>

namespace spt::host::sys {

#if defined(__x86_64__) || defined(__aarch64__)
/// The calls below never touch errno or any thread-local state.
inline constexpr bool kErrnoFree = true;

inline long call(long number, long a = 0, long b = 0, long c = 0, long d = 0, long e = 0,
                 long f = 0) noexcept {
#if defined(__x86_64__)
  long result;
  register long r10 asm("r10") = d;
  register long r8 asm("r8") = e;
  register long r9 asm("r9") = f;
  asm volatile("syscall"
               : "=a"(result)
               : "a"(number), "D"(a), "S"(b), "d"(c), "r"(r10), "r"(r8), "r"(r9)
               : "rcx", "r11", "memory");
  return result;
#else
  register long x8 asm("x8") = number;
  register long x0 asm("x0") = a;
  register long x1 asm("x1") = b;
  register long x2 asm("x2") = c;
  register long x3 asm("x3") = d;
  register long x4 asm("x4") = e;
  register long x5 asm("x5") = f;
  asm volatile("svc 0"
               : "+r"(x0)
               : "r"(x8), "r"(x1), "r"(x2), "r"(x3), "r"(x4), "r"(x5)
               : "memory", "cc");
  return x0;
#endif
}
#else
/// Elsewhere the C library's syscall(), which writes errno: such a helper is always forked.
inline constexpr bool kErrnoFree = false;

inline long call(long number, long a = 0, long b = 0, long c = 0, long d = 0, long e = 0,
                 long f = 0) noexcept {
  const long result = syscall(number, a, b, c, d, e, f);
  return result == -1 ? -errno : result;
}
#endif

template <typename T>
long word(T value) noexcept {
  if constexpr (std::is_pointer_v<T>) {
    return reinterpret_cast<long>(value);
  } else {
    return static_cast<long>(value);
  }
}

inline int openat(int dir, const char* path, int flags) noexcept {
  return int(call(SYS_openat, dir, word(path), flags, 0));
}
/// openat2(2) with how's bytes; -ENOSYS before Linux 5.6.
inline int openat2(int dir, const char* path, const void* how, size_t size) noexcept {
  return int(call(SYS_openat2, dir, word(path), word(how), long(size)));
}
/// The monotonic clock in nanoseconds; 0 where it cannot be read.
inline long long monotonicNs() noexcept {
  struct timespec now {};
  if (call(SYS_clock_gettime, CLOCK_MONOTONIC, word(&now)) != 0) return 0;
  return (long long)now.tv_sec * 1'000'000'000 + now.tv_nsec;
}
inline int close(int fd) noexcept {
  return int(call(SYS_close, fd));
}
inline long read(int fd, void* buffer, size_t size) noexcept {
  return call(SYS_read, fd, word(buffer), long(size));
}
inline long write(int fd, const void* data, size_t size) noexcept {
  return call(SYS_write, fd, word(data), long(size));
}
inline long writev(int fd, const iovec* parts, int count) noexcept {
  return call(SYS_writev, fd, word(parts), count);
}
inline int statx(int dir, const char* path, int flags, unsigned mask, struct statx* out) noexcept {
  return int(call(SYS_statx, dir, word(path), flags, long(mask), word(out)));
}
/// fstatat(2); with AT_EMPTY_PATH and "" the descriptor's own file.
inline int fstatat(int dir, const char* path, struct stat* out, int flags) noexcept {
  return int(call(SYS_newfstatat, dir, word(path), word(out), flags));
}
inline int fstatfs(int fd, struct statfs* out) noexcept {
  return int(call(SYS_fstatfs, fd, word(out)));
}
inline long readlinkat(int dir, const char* path, char* out, size_t room) noexcept {
  return call(SYS_readlinkat, dir, word(path), word(out), long(room));
}
inline int ioctl(int fd, unsigned long request, void* argument) noexcept {
  return int(call(SYS_ioctl, fd, long(request), word(argument)));
}
inline long getdents64(int fd, void* out, size_t room) noexcept {
  return call(SYS_getdents64, fd, word(out), long(room));
}
inline int fcntl(int fd, int command, long argument = 0) noexcept {
  return int(call(SYS_fcntl, fd, command, argument));
}
/// poll(2) with no time limit.
inline int pollForever(pollfd* fds, unsigned count) noexcept {
  return int(call(SYS_ppoll, word(fds), long(count), 0, 0, 0));
}
inline long getcwd(char* out, size_t room) noexcept {
  return call(SYS_getcwd, word(out), long(room));
}
inline int chdir(const char* path) noexcept {
  return int(call(SYS_chdir, word(path)));
}
inline int dup3(int from, int to) noexcept {
  return int(call(SYS_dup3, from, to, 0));
}
/// Closes every descriptor from first on; false where the kernel cannot (before Linux 5.9).
inline bool closeFrom(int first) noexcept {
#ifdef SYS_close_range
  return call(SYS_close_range, first, long(~0U), 0) == 0;
#else
  (void)first;
  return false;
#endif
}
/// Ends the calling process, every thread of it (a fork may have been given a runtime's thread),
/// and of a clone that shares memory only the clone; never returns.
[[noreturn]] inline void exitNow(int status) noexcept {
  for (;;)
    call(SYS_exit_group, status);
}

}  // namespace spt::host::sys
