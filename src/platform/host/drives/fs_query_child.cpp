// The file-system helper's side: everything here runs in the child after fork, in a copy of a
// program that had other threads, so it may only make system calls and call code that neither
// allocates nor locks (no std::string, no new, no stdio, no exceptions). The working room is
// static; the parent's side is fs_query.cpp.
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "platform/host/drives/dos_names.h"
#include "platform/host/drives/fs_query.h"
#include "platform/host/drives/fs_query_protocol.h"

namespace spt::host::fs_protocol {
namespace {

constexpr size_t kPathRoom = 4096;
constexpr size_t kRequestRoom = 32 * 1024;  // a request's bytes
constexpr size_t kMaxComponents = 1024;     // of a lookup plan
constexpr char kByLabel[] = "/dev/disk/by-label";

bool writeAll(int fd, const void* data, size_t size) {
  auto* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= size_t(n);
  }
  return true;
}

bool readAll(int fd, void* data, size_t size) {
  auto* p = static_cast<char*>(data);
  while (size > 0) {
    const ssize_t n = read(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= size_t(n);
  }
  return true;
}

bool sendFrame(int fd, int error, const void* payload = nullptr, uint32_t length = 0) {
  // Header and payload in one write, so that the parent wakes once for the frame.
  const FrameHeader header{error, length};
  iovec parts[2] = {{const_cast<FrameHeader*>(&header), sizeof header},
                    {const_cast<void*>(payload), length}};
  const ssize_t n = writev(fd, parts, length == 0 ? 1 : 2);
  if (n == ssize_t(sizeof header + length)) return true;
  // A short or interrupted write: the rest the slow way.
  const size_t done = n < 0 ? 0 : size_t(n);
  if (done < sizeof header &&
      !writeAll(fd, reinterpret_cast<const char*>(&header) + done, sizeof header - done))
    return false;
  const size_t payloadDone = done > sizeof header ? done - sizeof header : 0;
  return writeAll(fd, static_cast<const char*>(payload) + payloadDone, length - payloadDone);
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

void stallWork(int fd) {
  // Never answers; ends when the parent lets go of the pipe (POLLERR on this end).
  pollfd p{fd, 0, 0};
  for (;;) {
    const int r = poll(&p, 1, -1);
    if (r > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL))) return;
    if (r < 0 && errno != EINTR) return;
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

// The mount that holds what the descriptor names, as the mount table numbers it: statx where
// the kernel reports it (Linux 5.8), else the "mnt_id:" line of the descriptor's fdinfo. 0 or
// errno. Stack room only: a helper made with clone may share this process's memory.
int mountIdOf(int file, uint64_t& id, uint32_t& mode) {
  struct statx sx {};
  if (statx(file, "", AT_EMPTY_PATH | AT_STATX_SYNC_AS_STAT, STATX_TYPE | STATX_MNT_ID, &sx) == 0) {
    mode = sx.stx_mode & S_IFMT;
    if (sx.stx_mask & STATX_MNT_ID) {
      id = sx.stx_mnt_id;
      return 0;
    }
  } else {
    struct stat st {};
    if (fstat(file, &st) != 0) return errno;
    mode = st.st_mode & S_IFMT;
  }
  char path[64] = "/proc/self/fdinfo/";
  char digits[24];
  const char* number = decimal(uint64_t(file), digits + sizeof digits);
  std::memcpy(path + 18, number, strnlen(number, 21) + 1);
  const int info = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (info < 0) return errno;
  // mnt_id is the third line: a few hundred bytes hold it.
  char text[512];
  const ssize_t n = read(info, text, sizeof text - 1);
  close(info);
  if (n <= 0) return EIO;
  text[n] = '\0';
  const char* line = std::strstr(text, "mnt_id:");
  if (line == nullptr) return EIO;
  line += 7;
  while (*line == ' ' || *line == '\t')
    ++line;
  if (*line < '0' || *line > '9') return EIO;
  for (id = 0; *line >= '0' && *line <= '9'; ++line)
    id = id * 10 + uint64_t(*line - '0');
  return 0;
}

// Where a path leads and the space there, in one question: opened with O_PATH (symbolic links
// followed, nothing of the file itself opened), the mount from the descriptor, the space by
// fstatfs, the resolved name from /proc.
void placeWork(int fd, const char* path) {
  const int file = open(path, O_PATH | O_CLOEXEC);
  if (file < 0) {
    sendFrame(fd, errno);
    return;
  }
  PlaceFrame answer;
  struct statfs fs {};
  int err = mountIdOf(file, answer.mountId, answer.mode);
  if (err == 0 && fstatfs(file, &fs) != 0) err = errno;
  if (err != 0) {
    close(file);
    sendFrame(fd, err);
    return;
  }
  answer.counts = countsOf(fs);
  char link[64] = "/proc/self/fd/";
  char digits[24];
  const char* number = decimal(uint64_t(file), digits + sizeof digits);
  std::memcpy(link + 14, number, strnlen(number, 21) + 1);
  // One frame: the answer and the resolved path after it.
  char frame[sizeof answer + kPathRoom];
  const ssize_t length = readlink(link, frame + sizeof answer, kPathRoom);
  close(file);
  answer.pathLength = length > 0 && size_t(length) < kPathRoom ? uint32_t(length) : 0;
  std::memcpy(frame, &answer, sizeof answer);
  sendFrame(fd, 0, frame, uint32_t(sizeof answer + answer.pathLength));
}

// The by-label entry that is the block device dev, into name; false when there is none.
bool labelFromUdev(dev_t dev, char* name, size_t room) {
  const int dirFd = open(kByLabel, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return false;
  alignas(8) char entries[8192];
  bool found = false;
  for (;;) {
    const ssize_t n = getdents64(dirFd, entries, sizeof entries);
    if (n <= 0) break;
    for (ssize_t pos = 0; pos < n && !found;) {
      const auto* e = reinterpret_cast<const dirent64*>(entries + pos);
      pos += e->d_reclen;
      if (e->d_name[0] == '.') continue;
      struct stat st {};
      if (fstatat(dirFd, e->d_name, &st, 0) == 0 && S_ISBLK(st.st_mode) && st.st_rdev == dev) {
        const size_t len = strnlen(e->d_name, room - 1);
        std::memcpy(name, e->d_name, len);
        name[len] = '\0';
        found = true;
      }
    }
    if (found) break;
  }
  close(dirFd);
  return found;
}

// kNamedPlace: the name first, then where it leads.
void namedPlaceWork(int fd, const char* path) {
  const int named = open(path, O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (named < 0) {
    sendFrame(fd, errno);
    return;
  }
  close(named);
  if (sendFrame(fd, 0)) placeWork(fd, path);
}

void labelWork(int fd, const char* dir) {
  const int dirFd = open(dir, O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
  if (dirFd < 0) {
    sendFrame(fd, errno);
    return;
  }
  LabelHeader header;
  uint32_t mode = 0;
  if (const int err = mountIdOf(dirFd, header.mountId, mode); err != 0) {
    close(dirFd);
    sendFrame(fd, err);
    return;
  }
  char answer[sizeof header + FSLABEL_MAX + 1] = {};
  char* const label = answer + sizeof header;
  const auto send = [&] {
    std::memcpy(answer, &header, sizeof header);
    sendFrame(fd, 0, answer, uint32_t(sizeof header + strnlen(label, FSLABEL_MAX)));
  };
  if (ioctl(dirFd, FS_IOC_GETFSLABEL, label) == 0) {
    close(dirFd);
    header.spelling = kRawLabel;
    send();
    return;
  }
  const int err = errno;
  if (err != ENOTTY && err != EINVAL && err != EOPNOTSUPP && err != ENOSYS && err != EPERM &&
      err != EACCES) {
    close(dirFd);
    sendFrame(fd, err);
    return;
  }
  struct stat st {};
  const bool known = fstat(dirFd, &st) == 0;
  close(dirFd);
  header.spelling = kUdevLabel;
  if (!known || !labelFromUdev(st.st_dev, label, FSLABEL_MAX + 1)) label[0] = '\0';
  send();
}

// In dir, the entry that is the DOS name dos apart from letter case; of several, the first in
// byte order, so the choice does not depend on the directory's order. 0 or errno.
int matchEntry(const char* dir, std::string_view dos, char* best, size_t room) {
  const int dirFd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return errno;
  alignas(8) char entries[8192];
  best[0] = '\0';
  int result = ENOENT;
  for (;;) {
    const ssize_t n = getdents64(dirFd, entries, sizeof entries);
    if (n < 0) result = errno;
    if (n <= 0) break;
    for (ssize_t pos = 0; pos < n;) {
      const auto* e = reinterpret_cast<const dirent64*>(entries + pos);
      pos += e->d_reclen;
      const char* name = e->d_name;
      if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
      if (!sameDosName(dos, name) || std::strlen(name) >= room) continue;
      if (best[0] == '\0' || std::strcmp(name, best) < 0) std::strcpy(best, name);
      result = 0;
    }
  }
  close(dirFd);
  return best[0] != '\0' ? 0 : result;
}

// A lookup plan as the child has it: views into the request's bytes.
struct PlanView {
  std::string_view root;
  size_t count = 0;
  std::string_view spelt[kMaxComponents];
  std::string_view dos[kMaxComponents];
};

// Follows the plan into path: each component as spelt when it exists, else the entry that
// matches it apart from case. 0 or errno.
int resolve(const PlanView& plan, PathText& path) {
  if (!path.set(plan.root.data(), plan.root.size())) return ENAMETOOLONG;
  char found[256];
  for (size_t i = 0; i < plan.count; ++i) {
    const size_t mark = path.length;
    if (!path.appendComponent(plan.spelt[i].data(), plan.spelt[i].size())) return ENAMETOOLONG;
    struct stat st {};
    if (stat(path.text, &st) == 0) continue;
    if (errno != ENOENT) return errno;
    path.cut(mark);
    const int err = matchEntry(mark == 0 ? "." : path.text, plan.dos[i], found, sizeof found);
    if (err != 0) return err;
    if (!path.appendComponent(found, std::strlen(found))) return ENAMETOOLONG;
  }
  return 0;
}

// The child's working room: static storage rather than a deep stack, constant-initialised so
// that nothing runs to set it up.
constinit PathText childPath{};
constinit char childBlock[kBlockSize]{};
constinit char childRequest[kRequestRoom + 1]{};
constinit PlanView childPlan{};

// A lookup request: a stream flag, the root and the components, each text as a 32-bit length
// and its bytes. false when the bytes are not one.
bool parseLookup(std::string_view bytes, bool& stream, PlanView& plan) {
  const auto take = [&](size_t n, std::string_view& out) {
    if (bytes.size() < n) return false;
    out = bytes.substr(0, n);
    bytes.remove_prefix(n);
    return true;
  };
  const auto number = [&](uint32_t& n) {
    std::string_view raw;
    if (!take(sizeof n, raw)) return false;
    std::memcpy(&n, raw.data(), sizeof n);
    return true;
  };
  const auto text = [&](std::string_view& out) {
    uint32_t n = 0;
    return number(n) && take(n, out);
  };
  std::string_view flag;
  uint32_t count = 0;
  if (!take(1, flag) || !text(plan.root) || !number(count) || count > kMaxComponents) return false;
  stream = flag[0] != 0;
  plan.count = count;
  for (size_t i = 0; i < count; ++i)
    if (!text(plan.spelt[i]) || !text(plan.dos[i])) return false;
  return bytes.empty();
}

void lookupWork(int fd, const PlanView& plan, bool stream) {
  PathText& path = childPath;
  const uint8_t no = 0, yes = 1;
  if (const int err = resolve(plan, path); err != 0) {
    sendFrame(fd, err);
    return;
  }
  // Only a regular file is opened at all: opening a FIFO, a tape or a serial line can block or
  // do something.
  struct stat st {};
  if (stat(path.text, &st) != 0) {
    sendFrame(fd, errno);
    return;
  }
  if (!S_ISREG(st.st_mode)) {
    sendFrame(fd, 0, &no, 1);
    return;
  }
  const int file = open(path.text, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (file < 0) {
    sendFrame(fd, errno);
    return;
  }
  if (fstat(file, &st) != 0 || !S_ISREG(st.st_mode)) {  // replaced since the stat
    close(file);
    sendFrame(fd, 0, &no, 1);
    return;
  }
  if (!stream) close(file);  // before the answer: an idle helper holds no file
  if (!sendFrame(fd, 0, &yes, 1) || !stream) {
    if (stream) close(file);
    return;
  }
  fcntl(file, F_SETFL, fcntl(file, F_GETFL) & ~O_NONBLOCK);
  for (;;) {
    const ssize_t n = read(file, childBlock, sizeof childBlock);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      sendFrame(fd, errno);
      break;
    }
    if (!sendFrame(fd, 0, childBlock, uint32_t(n)) || n == 0) break;
  }
  close(file);
}

}  // namespace

void serveQuestions(int fd, const void*) noexcept {
  // A helper stuck on a hung mount may outlive the program: it must not keep the working
  // directory's file system busy. Every name it is asked about is absolute, except when the
  // working directory has no name (removed): then relative names are looked up from it.
  if (getcwd(childPath.text, sizeof childPath.text) != nullptr && chdir("/") != 0) {
  }
  for (;;) {
    RequestHeader request;
    if (!readAll(fd, &request, sizeof request)) return;
    if (request.length > kRequestRoom) {
      // Cannot be held: read past it and say so.
      for (uint32_t left = request.length; left > 0;) {
        const uint32_t n = left < kBlockSize ? left : kBlockSize;
        if (!readAll(fd, childBlock, n)) return;
        left -= n;
      }
      if (!sendFrame(fd, ENAMETOOLONG)) return;
      continue;
    }
    if (!readAll(fd, childRequest, request.length)) return;
    childRequest[request.length] = '\0';
    const std::string_view bytes(childRequest, request.length);
    switch (request.kind) {
      case Ask::kPlace:
        placeWork(fd, childRequest);
        break;
      case Ask::kNamedPlace:
        namedPlaceWork(fd, childRequest);
        break;
      case Ask::kLabel:
        labelWork(fd, childRequest);
        break;
      case Ask::kLookup: {
        bool stream = false;
        if (parseLookup(bytes, stream, childPlan)) {
          lookupWork(fd, childPlan, stream);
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
