// The file-system helper's side: everything here runs in a helper child, which may share the
// program's memory (a clone) or be a copy of a program that had other threads (a fork), so it
// may only make raw system calls (raw_syscalls.h: no errno) and call code that neither
// allocates nor locks (no std::string, no new, no stdio, no exceptions). Its buffers are in the
// room the helper was given, never in static storage; the parent's side is fs_query.cpp. The one
// exception, placeHere, runs in the program, beside the helper's placeWork that it mirrors.
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <linux/openat2.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/uio.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string_view>

#include "platform/host/drives/dos_names.h"
#include "platform/host/drives/fs_query.h"
#include "platform/host/drives/fs_query_protocol.h"
#include "platform/host/drives/mount_ids.h"
#include "platform/host/drives/raw_syscalls.h"

namespace spt::host::fs_protocol {
namespace {

constexpr size_t kPathRoom = 4096;
constexpr size_t kRequestRoom = 32 * 1024;  // a request's bytes: a name far longer than PATH_MAX
constexpr size_t kMaxComponents = 1024;     // of a lookup plan
constexpr char kByLabel[] = "/dev/disk/by-label";

bool writeAll(int fd, const void* data, size_t size) {
  auto* p = static_cast<const char*>(data);
  while (size > 0) {
    const long n = sys::write(fd, p, size);
    if (n == -EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= size_t(n);
  }
  return true;
}

bool readAll(int fd, void* data, size_t size) {
  auto* p = static_cast<char*>(data);
  while (size > 0) {
    const long n = sys::read(fd, p, size);
    if (n == -EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= size_t(n);
  }
  return true;
}

// A frame; error is an errno (positive) or 0.
bool sendFrame(int fd, int error, const void* payload = nullptr, uint32_t length = 0) {
  // Header and payload in one write, so that the parent wakes once for the frame.
  const FrameHeader header{error, length};
  iovec parts[2] = {{const_cast<FrameHeader*>(&header), sizeof header},
                    {const_cast<void*>(payload), length}};
  const long n = sys::writev(fd, parts, length == 0 ? 1 : 2);
  if (n == long(sizeof header + length)) return true;
  // A short or interrupted write: the rest the slow way.
  const size_t done = n < 0 ? 0 : size_t(n);
  if (done < sizeof header &&
      !writeAll(fd, reinterpret_cast<const char*>(&header) + done, sizeof header - done))
    return false;
  const size_t payloadDone = done > sizeof header ? done - sizeof header : 0;
  return writeAll(fd, static_cast<const char*>(payload) + payloadDone, length - payloadDone);
}

// The errno of a failed call's result.
int errorOf(long result) {
  return result < 0 ? int(-result) : 0;
}

// A path built in place, never longer than the room it has.
struct PathText {
  char text[kPathRoom];
  size_t length;

  bool set(const char* s, size_t n) {
    length = 0;
    return append(s, n);
  }
  bool append(const char* s, size_t n) {
    if (length + n + 1 > kPathRoom) return false;
    std::memcpy(text + length, s, n);
    length += n;
    text[length] = '\0';
    return true;
  }
  bool appendComponent(const char* s, size_t n) {
    if (!(length == 1 && text[0] == '/') && !append("/", 1)) return false;
    return append(s, n);
  }
  void cut(size_t at) {
    length = at;
    text[length] = '\0';
  }
};

// A lookup plan as the child has it: views into the request's bytes.
struct PlanView {
  std::string_view root;
  size_t count;
  std::string_view spelt[kMaxComponents];
  std::string_view dos[kMaxComponents];
};

// The helper's working room (HelperProcess::Start::room), never in static storage: a clone
// shares that with the program and with every other helper.
struct Room {
  PathText path;
  char block[kBlockSize];
  char request[kRequestRoom + 1];
  PlanView plan;
  char entries[8192];  // directory entries being read
  char frame[sizeof(PlaceFrame) + kPathRoom];
};
static_assert(sizeof(Room) <= kServeRoomBytes);

void stallWork(int fd) {
  // Never answers; ends when the parent lets go of the socket (POLLERR on this end).
  pollfd p{fd, 0, 0};
  for (;;) {
    const int r = sys::pollForever(&p, 1);
    if (r > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL))) return;
    if (r < 0 && r != -EINTR) return;
  }
}

// The decimal digits of n at the end of out (room at least 21), returned as their start.
char* decimal(uint64_t n, char* end) {
  *--end = '\0';
  do {
    *--end = char('0' + n % 10);
    n /= 10;
  } while (n != 0);
  return end;
}

// "/proc/self/DIR/N" for descriptor file into out (room 64).
void procPath(char* out, const char* dir, int file) {
  char digits[24];
  const char* number = decimal(uint64_t(file), digits + sizeof digits);
  const size_t dirLength = std::strlen(dir);
  std::memcpy(out, "/proc/self/", 11);
  std::memcpy(out + 11, dir, dirLength);
  out[11 + dirLength] = '/';
  std::memcpy(out + 12 + dirLength, number, strnlen(number, 21) + 1);
}

// The helper's word, while a question goes on, that its file system still answers (see
// kProgress): after each call that touches a file system, a progress frame when the last one
// (or the question's start) is kProgressEveryNs or more ago.
struct Progress {
  int fd;
  long long lastNs = 0;

  void start() { lastNs = sys::monotonicNs(); }
  void made() {
    const long long now = sys::monotonicNs();
    if (now - lastNs < kProgressEveryNs) return;
    lastNs = now;
    sendFrame(fd, kProgress);
  }
};

constexpr int kStep = O_PATH | O_NOFOLLOW | O_CLOEXEC;
constexpr int kMostLinks = 40;  // as the kernel's own walk
constexpr long kProcMagic = 0x9fa0;

// Opens path as openat(2) with flags would (symbolic links followed unless O_NOFOLLOW names the
// last one): in one call where the kernel's caches hold the whole walk, else one component at a
// time, so that each step into a file system that answers slowly is reported, and a name longer
// than PATH_MAX, which no single call takes, is opened too. spliced (room bytes): where the rest
// of the path goes behind a symbolic link's text. A descriptor, or -errno.
int openWalking(const char* path, size_t length, int flags, Progress& progress, char* spliced,
                size_t room) {
  open_how how{};
  how.flags = uint64_t(flags | O_CLOEXEC);
  how.resolve = RESOLVE_CACHED;
  const int cached = sys::openat2(AT_FDCWD, path, &how, sizeof how);
  if (cached >= 0 || (cached != -EAGAIN && cached != -ENAMETOOLONG && cached != -ENOSYS &&
                      cached != -EINVAL && cached != -E2BIG)) {
    progress.made();
    return cached;
  }
  int dir = sys::openat(AT_FDCWD, path[0] == '/' ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return dir;
  const char* rest = path;
  size_t left = length;
  int links = 0;
  char name[NAME_MAX + 1];
  char target[kPathRoom];
  const auto fail = [&](int step, int err) {
    if (step >= 0) sys::close(step);
    sys::close(dir);
    return err;
  };
  for (;;) {
    while (left > 0 && *rest == '/') {
      ++rest;
      --left;
    }
    if (left == 0) {  // the path ended at a directory: "/", or a trailing "/"
      const int fd = sys::openat(dir, ".", flags | O_CLOEXEC);
      sys::close(dir);
      progress.made();
      return fd;
    }
    size_t n = 0;
    while (n < left && rest[n] != '/')
      ++n;
    if (n > NAME_MAX) return fail(-1, -ENAMETOOLONG);
    std::memcpy(name, rest, n);
    name[n] = '\0';
    size_t after = n;
    while (after < left && rest[after] == '/')
      ++after;
    const bool last = after >= left;
    const bool slashed = after > n;  // a directory is meant
    rest += after;
    left -= after;
    if (last && !slashed && (flags & O_NOFOLLOW)) {
      const int fd = sys::openat(dir, name, flags | O_CLOEXEC);
      sys::close(dir);
      progress.made();
      return fd;
    }
    // A directory on the way is opened as one, which mounts an automount point there as the
    // kernel's own walk would; what is not one (a symbolic link, most often) is looked at.
    int step = -ENOTDIR;
    if (!last || slashed) {
      step = sys::openat(dir, name, kStep | O_DIRECTORY);
      progress.made();
    }
    if (step == -ENOTDIR) {
      step = sys::openat(dir, name, kStep);
      progress.made();
    }
    if (step < 0) return fail(-1, step);
    struct statx sx {};
    if (const int r = sys::statx(step, "", AT_EMPTY_PATH | AT_STATX_DONT_SYNC, STATX_TYPE, &sx);
        r < 0)
      return fail(step, r);
    const unsigned type = sx.stx_mode & S_IFMT;
    if (type == S_IFLNK) {
      if (++links > kMostLinks) return fail(step, -ELOOP);
      struct statfs fs {};
      if (sys::fstatfs(dir, &fs) == 0 && long(fs.f_type) == kProcMagic) {
        // A link of /proc (a process's cwd, root, fd/N) leads where its text may not: the
        // kernel follows it.
        sys::close(step);
        const int fd =
            sys::openat(dir, name, last && !slashed ? flags | O_CLOEXEC : O_PATH | O_CLOEXEC);
        sys::close(dir);
        progress.made();
        if (fd < 0 || (last && !slashed)) return fd;
        dir = fd;
        continue;
      }
      const long got = sys::readlinkat(step, "", target, sizeof target);
      sys::close(step);
      if (got < 0) return fail(-1, int(got));
      if (got == 0) return fail(-1, -ENOENT);
      if (size_t(got) >= sizeof target) return fail(-1, -ENAMETOOLONG);
      // The link's text, then what followed it.
      const size_t separator = left > 0 || slashed ? 1 : 0;
      const size_t total = size_t(got) + separator + left;
      if (total >= room) return fail(-1, -ENAMETOOLONG);
      std::memmove(spliced + got + separator, rest, left);
      std::memcpy(spliced, target, size_t(got));
      if (separator != 0) spliced[got] = '/';
      rest = spliced;
      left = total;
      if (target[0] == '/') {
        sys::close(dir);
        dir = sys::openat(AT_FDCWD, "/", O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (dir < 0) return dir;
      }
      continue;
    }
    if ((!last || slashed) && type != S_IFDIR) return fail(step, -ENOTDIR);
    if (!last) {
      sys::close(dir);
      dir = step;
      continue;
    }
    if ((flags & ~O_NOFOLLOW) == O_PATH) {
      sys::close(dir);
      return step;
    }
    // More than a look: the same name opened as asked.
    sys::close(step);
    const int fd = sys::openat(dir, name, flags | O_NOFOLLOW | O_CLOEXEC);
    sys::close(dir);
    progress.made();
    return fd;
  }
}

// The mount's unique ID where the kernel has it (Linux 6.8), else 0. Asked without syncing
// anything: the mount is the descriptor's own, no file system is asked.
uint64_t uniqueMountIdOf(int file) {
  struct statx sx {};
  if (sys::statx(file, "", AT_EMPTY_PATH | AT_STATX_DONT_SYNC, kStatxMountIdUnique, &sx) != 0)
    return 0;
  return (sx.stx_mask & kStatxMountIdUnique) ? sx.stx_mnt_id : 0;
}

// The mount that holds what a descriptor names, or the errno that kept it from being read.
struct MountFound {
  int error = 0;
  uint64_t id = 0;      ///< as the mount table numbers it
  uint64_t unique = 0;  ///< its unique ID; 0 where the kernel has none
  uint32_t mode = 0;    ///< the file type bits of what the descriptor names
};

// The mount that holds what the descriptor names: statx where the kernel reports it (Linux
// 5.8), else the "mnt_id:" line of the descriptor's fdinfo.
MountFound mountIdOf(int file, Progress& progress) {
  struct statx sx {};
  MountFound found;
  const int asked =
      sys::statx(file, "", AT_EMPTY_PATH | AT_STATX_SYNC_AS_STAT, STATX_TYPE | STATX_MNT_ID, &sx);
  progress.made();
  if (asked == 0) {
    found.mode = sx.stx_mode & S_IFMT;
    if (sx.stx_mask & STATX_MNT_ID) {
      found.id = sx.stx_mnt_id;
      found.unique = uniqueMountIdOf(file);
      return found;
    }
  } else {
    struct stat st {};
    const int r = sys::fstatat(file, "", &st, AT_EMPTY_PATH);
    progress.made();
    if (r < 0) return {errorOf(r)};
    found.mode = st.st_mode & S_IFMT;
  }
  char path[64];
  procPath(path, "fdinfo", file);
  const int info = sys::openat(AT_FDCWD, path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (info < 0) return {errorOf(info)};
  // mnt_id is the third line: a few hundred bytes hold it.
  char text[512];
  const long n = sys::read(info, text, sizeof text - 1);
  sys::close(info);
  if (n <= 0) return {EIO};
  text[n] = '\0';
  const char* line = std::strstr(text, "mnt_id:");
  if (line == nullptr) return {EIO};
  line += 7;
  while (*line == ' ' || *line == '\t')
    ++line;
  if (*line < '0' || *line > '9') return {EIO};
  for (found.id = 0; *line >= '0' && *line <= '9'; ++line)
    found.id = found.id * 10 + uint64_t(*line - '0');
  return found;
}

// Where a path leads and the space there, in one question: opened with O_PATH (symbolic links
// followed, nothing of the file itself opened), the mount from the descriptor, the space by
// fstatfs, and with withPath the resolved name from /proc.
void placeWork(int fd, const char* path, size_t length, Room& room, Progress& progress,
               bool withPath) {
  const int file = openWalking(path, length, O_PATH, progress, room.block, sizeof room.block);
  if (file < 0) {
    sendFrame(fd, errorOf(file));
    return;
  }
  const MountFound mount = mountIdOf(file, progress);
  struct statfs fs {};
  int err = mount.error;
  if (err == 0) {
    err = errorOf(sys::fstatfs(file, &fs));
    progress.made();
  }
  if (err != 0) {
    sys::close(file);
    sendFrame(fd, err);
    return;
  }
  PlaceFrame answer;
  answer.mountId = mount.id;
  answer.uniqueMountId = mount.unique;
  answer.mode = mount.mode;
  answer.counts = countsOf(fs);
  long got = 0;
  if (withPath) {
    char link[64];
    procPath(link, "fd", file);
    // One frame: the answer and the resolved path after it.
    got = sys::readlinkat(AT_FDCWD, link, room.frame + sizeof answer, kPathRoom);
  }
  sys::close(file);
  answer.pathLength = got > 0 && size_t(got) < kPathRoom ? uint32_t(got) : 0;
  std::memcpy(room.frame, &answer, sizeof answer);
  sendFrame(fd, 0, room.frame, uint32_t(sizeof answer + answer.pathLength));
}

}  // namespace

// The program's own kPlace (FsQuery::placeHere), beside the helper's so that the two read alike:
// the same statx for the mount and fstatfs for the space, but no symbolic link followed and no
// name asked of /proc, the path being whole already. The unique ID is asked first: when it is
// the expected mount's, the table's number for it is known and a second statx is spared.
HereAnswer placeHere(const char* dir, MountKey expected) noexcept {
  open_how how{};
  how.flags = O_PATH | O_CLOEXEC;
  how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  const int file = sys::openat2(AT_FDCWD, dir, &how, sizeof how);
  if (file < 0) {
    const int err = errorOf(file);
    if (err == ELOOP || err == ENOSYS || err == EAGAIN || err == EPERM || err == ENAMETOOLONG)
      return {HereAnswer::Outcome::kToHelper, 0, {}};
    return {HereAnswer::Outcome::kFailed, err, {}};
  }
  HereAnswer here;
  struct statx sx {};
  struct statfs fs {};
  int err = 0;
  if (expected.unique != 0 &&
      sys::statx(file, "", AT_EMPTY_PATH | AT_STATX_DONT_SYNC, STATX_TYPE | kStatxMountIdUnique,
                 &sx) == 0 &&
      (sx.stx_mask & kStatxMountIdUnique) && (sx.stx_mask & STATX_TYPE) &&
      sx.stx_mnt_id == expected.unique) {
    here.frame.uniqueMountId = expected.unique;
    sx.stx_mnt_id = expected.id;
  } else {
    sx = {};
    err = errorOf(sys::statx(file, "", AT_EMPTY_PATH, STATX_TYPE | STATX_MNT_ID, &sx));
    if (err == 0 && !(sx.stx_mask & STATX_MNT_ID))
      err = ENOSYS;
    else if (err == 0)
      here.frame.uniqueMountId = uniqueMountIdOf(file);
  }
  if (err == 0) err = errorOf(sys::fstatfs(file, &fs));
  sys::close(file);
  if (err == ENOSYS) return {HereAnswer::Outcome::kToHelper, 0, {}};  // the helper reads fdinfo
  if (err != 0) return {HereAnswer::Outcome::kFailed, err, {}};
  here.outcome = HereAnswer::Outcome::kAnswer;
  here.frame.mode = sx.stx_mode & S_IFMT;
  here.frame.mountId = sx.stx_mnt_id;
  here.frame.counts = countsOf(fs);
  return here;
}

namespace {

// The by-label entry that is the block device dev, into name; false when there is none.
bool labelFromUdev(dev_t dev, char* name, size_t room, char* entries, size_t entriesRoom) {
  const int dirFd = sys::openat(AT_FDCWD, kByLabel, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return false;
  bool found = false;
  for (;;) {
    const long n = sys::getdents64(dirFd, entries, entriesRoom);
    if (n <= 0) break;
    for (long pos = 0; pos < n && !found;) {
      const auto* e = reinterpret_cast<const dirent64*>(entries + pos);
      pos += e->d_reclen;
      if (e->d_name[0] == '.') continue;
      struct stat st {};
      if (sys::fstatat(dirFd, e->d_name, &st, 0) == 0 && S_ISBLK(st.st_mode) && st.st_rdev == dev) {
        const size_t len = strnlen(e->d_name, room - 1);
        std::memcpy(name, e->d_name, len);
        name[len] = '\0';
        found = true;
      }
    }
    if (found) break;
  }
  sys::close(dirFd);
  return found;
}

// kNamedPlace: the name first, then where it leads.
void namedPlaceWork(int fd, const char* path, size_t length, Room& room, Progress& progress) {
  const int named =
      openWalking(path, length, O_PATH | O_NOFOLLOW, progress, room.block, sizeof room.block);
  if (named < 0) {
    sendFrame(fd, errorOf(named));
    return;
  }
  sys::close(named);
  if (sendFrame(fd, 0)) placeWork(fd, path, length, room, progress, true);
}

void labelWork(int fd, const char* dir, size_t length, Room& room, Progress& progress) {
  const int dirFd = openWalking(dir, length, O_RDONLY | O_DIRECTORY | O_NONBLOCK, progress,
                                room.block, sizeof room.block);
  if (dirFd < 0) {
    sendFrame(fd, errorOf(dirFd));
    return;
  }
  const MountFound mount = mountIdOf(dirFd, progress);
  if (mount.error != 0) {
    sys::close(dirFd);
    sendFrame(fd, mount.error);
    return;
  }
  LabelHeader header;
  header.mountId = mount.id;
  header.uniqueMountId = mount.unique;
  char answer[sizeof header + FSLABEL_MAX + 1] = {};
  char* const label = answer + sizeof header;
  const auto send = [&] {
    std::memcpy(answer, &header, sizeof header);
    sendFrame(fd, 0, answer, uint32_t(sizeof header + strnlen(label, FSLABEL_MAX)));
  };
  const int asked = sys::ioctl(dirFd, FS_IOC_GETFSLABEL, label);
  progress.made();
  if (asked == 0) {
    sys::close(dirFd);
    header.spelling = kRawLabel;
    send();
    return;
  }
  const int err = errorOf(asked);
  if (err != ENOTTY && err != EINVAL && err != EOPNOTSUPP && err != ENOSYS && err != EPERM &&
      err != EACCES) {
    sys::close(dirFd);
    sendFrame(fd, err);
    return;
  }
  struct stat st {};
  const bool known = sys::fstatat(dirFd, "", &st, AT_EMPTY_PATH) == 0;
  progress.made();
  sys::close(dirFd);
  header.spelling = kUdevLabel;
  if (!known ||
      !labelFromUdev(st.st_dev, label, FSLABEL_MAX + 1, room.entries, sizeof room.entries))
    label[0] = '\0';
  send();
}

// In dir, the entry that is the DOS name dos apart from letter case; of several, the first in
// byte order, so the choice does not depend on the directory's order. 0 or errno.
int matchEntry(const char* dir, std::string_view dos, char* best, size_t room, char* entries,
               size_t entriesRoom, Progress& progress) {
  const int dirFd = sys::openat(AT_FDCWD, dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  progress.made();
  if (dirFd < 0) return errorOf(dirFd);
  best[0] = '\0';
  int result = ENOENT;
  for (;;) {
    const long n = sys::getdents64(dirFd, entries, entriesRoom);
    progress.made();
    if (n < 0) result = errorOf(n);
    if (n <= 0) break;
    for (long pos = 0; pos < n;) {
      const auto* e = reinterpret_cast<const dirent64*>(entries + pos);
      pos += e->d_reclen;
      const char* name = e->d_name;
      if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
      if (!sameDosName(dos, name) || std::strlen(name) >= room) continue;
      if (best[0] == '\0' || std::strcmp(name, best) < 0) std::strcpy(best, name);
      result = 0;
    }
  }
  sys::close(dirFd);
  return best[0] != '\0' ? 0 : result;
}

// Follows the plan into path: each component as spelt when it exists, else the entry that
// matches it apart from case. 0 or errno.
int resolve(const PlanView& plan, Room& room, Progress& progress) {
  PathText& path = room.path;
  if (!path.set(plan.root.data(), plan.root.size())) return ENAMETOOLONG;
  char found[256];
  for (size_t i = 0; i < plan.count; ++i) {
    const size_t mark = path.length;
    if (!path.appendComponent(plan.spelt[i].data(), plan.spelt[i].size())) return ENAMETOOLONG;
    struct stat st {};
    const int r = sys::fstatat(AT_FDCWD, path.text, &st, 0);
    progress.made();
    if (r == 0) continue;
    if (r != -ENOENT) return errorOf(r);
    path.cut(mark);
    const int err = matchEntry(mark == 0 ? "." : path.text, plan.dos[i], found, sizeof found,
                               room.entries, sizeof room.entries, progress);
    if (err != 0) return err;
    if (!path.appendComponent(found, std::strlen(found))) return ENAMETOOLONG;
  }
  return 0;
}

// What parseLookup found: whether the bytes are a lookup, and whether it is a stream's.
struct Lookup {
  bool valid = false;
  bool stream = false;
};

// A lookup request: a stream flag, the root and the components, each text as a 32-bit length
// and its bytes. Its plan goes into the room's plan, its views into bytes.
Lookup parseLookup(std::string_view bytes, PlanView& plan) {
  bool cut = false;  // the bytes ended before the plan did
  const auto take = [&](size_t n) {
    if (cut || bytes.size() < n) {
      cut = true;
      return std::string_view();
    }
    const std::string_view piece = bytes.substr(0, n);
    bytes.remove_prefix(n);
    return piece;
  };
  const auto number = [&] {
    uint32_t n = 0;
    const std::string_view raw = take(sizeof n);
    if (!cut) std::memcpy(&n, raw.data(), sizeof n);
    return n;
  };
  const auto text = [&] { return take(number()); };
  const std::string_view flag = take(1);
  plan.root = text();
  const uint32_t count = number();
  if (cut || count > kMaxComponents) return {};
  plan.count = count;
  for (size_t i = 0; i < count && !cut; ++i) {
    plan.spelt[i] = text();
    plan.dos[i] = text();
  }
  if (cut) return {};
  return {bytes.empty(), flag[0] != 0};
}

// Opens path for reading only when it is a regular file, without a window in which it could be
// swapped for something else: opened with O_PATH (which opens nothing of a FIFO, a tape or a
// serial line), its type read from that descriptor, then that same file opened again through
// /proc. A descriptor; -errno; or kNotRegular.
constexpr int kNotRegular = -1'000'000;
int openRegular(const char* path, Progress& progress) {
  const int named = sys::openat(AT_FDCWD, path, O_PATH | O_CLOEXEC);
  progress.made();
  if (named < 0) return named;
  struct stat st {};
  const int r = sys::fstatat(named, "", &st, AT_EMPTY_PATH);
  progress.made();
  if (r < 0 || !S_ISREG(st.st_mode)) {
    sys::close(named);
    return r < 0 ? r : kNotRegular;
  }
  char again[64];
  procPath(again, "fd", named);
  const int file = sys::openat(AT_FDCWD, again, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  progress.made();
  sys::close(named);
  return file;
}

void lookupWork(int fd, const PlanView& plan, bool stream, Room& room, Progress& progress) {
  const uint8_t no = 0, yes = 1;
  if (const int err = resolve(plan, room, progress); err != 0) {
    sendFrame(fd, err);
    return;
  }
  const int file = openRegular(room.path.text, progress);
  if (file == kNotRegular) {
    sendFrame(fd, 0, &no, 1);
    return;
  }
  if (file < 0) {
    sendFrame(fd, errorOf(file));
    return;
  }
  if (!stream) sys::close(file);  // before the answer: an idle helper holds no file
  if (!sendFrame(fd, 0, &yes, 1) || !stream) {
    if (stream) sys::close(file);
    return;
  }
  sys::fcntl(file, F_SETFL, sys::fcntl(file, F_GETFL) & ~O_NONBLOCK);
  for (;;) {
    const long n = sys::read(file, room.block, sizeof room.block);
    if (n == -EINTR) continue;
    if (n < 0) {
      sendFrame(fd, errorOf(n));
      break;
    }
    if (!sendFrame(fd, 0, room.block, uint32_t(n)) || n == 0) break;
  }
  sys::close(file);
}

}  // namespace

void serveQuestions(const HelperProcess::Start& start) noexcept {
  const int fd = start.answerFd;
  if (start.room == nullptr || start.roomSize < sizeof(Room)) return;
  Room& room = *static_cast<Room*>(start.room);
  Progress progress{fd};
  // A helper stuck on a hung mount may outlive the program: it must not keep the working
  // directory's file system busy. Every name it is asked about is absolute, except when the
  // working directory has no name (removed): then relative names are looked up from it.
  if (sys::getcwd(room.path.text, sizeof room.path.text) > 0) sys::chdir("/");
  for (;;) {
    RequestHeader request;
    if (!readAll(fd, &request, sizeof request)) return;
    if (request.length > kRequestRoom) {
      // Cannot be held: read past it and say so.
      for (uint32_t left = request.length; left > 0;) {
        const uint32_t n = left < kBlockSize ? left : kBlockSize;
        if (!readAll(fd, room.block, n)) return;
        left -= n;
      }
      if (!sendFrame(fd, ENAMETOOLONG)) return;
      continue;
    }
    if (!readAll(fd, room.request, request.length)) return;
    room.request[request.length] = '\0';
    progress.start();
    const std::string_view bytes(room.request, request.length);
    switch (request.kind) {
      case Ask::kPlace:
      case Ask::kPlaceWithPath:
        placeWork(fd, room.request, request.length, room, progress,
                  request.kind == Ask::kPlaceWithPath);
        break;
      case Ask::kNamedPlace:
        namedPlaceWork(fd, room.request, request.length, room, progress);
        break;
      case Ask::kLabel:
        labelWork(fd, room.request, request.length, room, progress);
        break;
      case Ask::kLookup: {
        if (const Lookup lookup = parseLookup(bytes, room.plan); lookup.valid) {
          lookupWork(fd, room.plan, lookup.stream, room, progress);
        } else {
          sendFrame(fd, EINVAL);
        }
        break;
      }
      case Ask::kStall:
        stallWork(fd);
        return;
      default:
        sendFrame(fd, EINVAL);
    }
  }
}

}  // namespace spt::host::fs_protocol
