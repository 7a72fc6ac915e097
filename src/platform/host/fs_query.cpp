// File-system questions in helper processes. The functions in the first namespace run in the
// child after fork: only system calls and code that neither allocates nor locks. The answer is a
// stream of frames: a header (errno, length) and length bytes; length 0 ends the stream.
#include "platform/host/fs_query.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/host/helper_process.h"
#include "platform/run_time_error.h"

namespace spt::host {
namespace {

struct FrameHeader {
  int32_t error = 0;    ///< errno in the child; 0 when the payload is the answer
  uint32_t length = 0;  ///< payload bytes that follow
};

constexpr uint32_t kBlockSize = 16 * 1024;  // file bytes per frame
constexpr size_t kPathRoom = 4096;
constexpr char kByLabel[] = "/dev/disk/by-label";

// Label payloads start with how the label is spelt.
constexpr char kRawLabel = 'R';   // as the file system holds it
constexpr char kUdevLabel = 'U';  // a /dev/disk/by-label name, with udev's escapes

// --- In the child -------------------------------------------------------------------------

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

bool sendFrame(int fd, int error, const void* payload = nullptr, uint32_t length = 0) {
  const FrameHeader header{error, length};
  return writeAll(fd, &header, sizeof header) && (length == 0 || writeAll(fd, payload, length));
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

void stallWork(int fd, const void*) {
  // Never answers; ends when the parent lets go of the pipe (POLLERR on this end).
  pollfd p{fd, 0, 0};
  for (;;) {
    const int r = poll(&p, 1, -1);
    if (r > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL))) return;
    if (r < 0 && errno != EINTR) return;
  }
}

void spaceWork(int fd, const void* request) {
  const char* dir = static_cast<const char*>(request);
  struct stat st {};
  if (stat(dir, &st) != 0) {
    sendFrame(fd, errno);
    return;
  }
  if (!S_ISDIR(st.st_mode)) {
    sendFrame(fd, ENOTDIR);
    return;
  }
  struct statfs fs {};
  if (statfs(dir, &fs) != 0) {
    sendFrame(fd, errno);
    return;
  }
  const SpaceFigures figures{uint64_t(fs.f_bavail), uint64_t(fs.f_blocks),
                             uint64_t(fs.f_frsize != 0 ? fs.f_frsize : fs.f_bsize)};
  sendFrame(fd, 0, &figures, sizeof figures);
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

void labelWork(int fd, const void* request) {
  const char* dir = static_cast<const char*>(request);
  const int dirFd = open(dir, O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
  if (dirFd < 0) {
    sendFrame(fd, errno);
    return;
  }
  char answer[1 + FSLABEL_MAX + 1] = {};
  if (ioctl(dirFd, FS_IOC_GETFSLABEL, answer + 1) == 0) {
    answer[0] = kRawLabel;
    sendFrame(fd, 0, answer, uint32_t(1 + strnlen(answer + 1, FSLABEL_MAX)));
    close(dirFd);
    return;
  }
  const int err = errno;
  if (err != ENOTTY && err != EINVAL && err != EOPNOTSUPP && err != ENOSYS && err != EPERM &&
      err != EACCES) {
    sendFrame(fd, err);
    close(dirFd);
    return;
  }
  struct stat st {};
  const bool known = fstat(dirFd, &st) == 0;
  close(dirFd);
  answer[0] = kUdevLabel;
  if (!known || !labelFromUdev(st.st_dev, answer + 1, sizeof answer - 1)) answer[1] = '\0';
  sendFrame(fd, 0, answer, uint32_t(1 + std::strlen(answer + 1)));
}

// In dir, the entry that is the DOS name dos apart from letter case; of several, the first in
// byte order, so the choice does not depend on the directory's order. 0 or errno.
int matchEntry(const char* dir, const std::string& dos, char* best, size_t room) {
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

// Follows the plan into path: each component as spelt when it exists, else the entry that
// matches it apart from case. 0 or errno.
int resolve(const LookupPlan& plan, PathText& path) {
  if (!path.set(plan.root.data(), plan.root.size())) return ENAMETOOLONG;
  char found[256];
  for (const NameComponent& part : plan.components) {
    const size_t mark = path.length;
    if (!path.appendComponent(part.spelt.data(), part.spelt.size())) return ENAMETOOLONG;
    struct stat st {};
    if (stat(path.text, &st) == 0) continue;
    if (errno != ENOENT) return errno;
    path.cut(mark);
    const int err = matchEntry(mark == 0 ? "." : path.text, part.dos, found, sizeof found);
    if (err != 0) return err;
    if (!path.appendComponent(found, std::strlen(found))) return ENAMETOOLONG;
  }
  return 0;
}

struct LookupRequest {
  const LookupPlan* plan;
  bool stream;
};

// The child's working room: static storage rather than a deep stack, constant-initialised so
// that nothing runs to set it up.
constinit PathText childPath{};
constinit char childBlock[kBlockSize]{};

void lookupWork(int fd, const void* request) {
  const auto& ask = *static_cast<const LookupRequest*>(request);
  PathText& path = childPath;
  const uint8_t no = 0, yes = 1;
  if (const int err = resolve(*ask.plan, path); err != 0) {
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
    sendFrame(fd, 0, &no, 1);
    close(file);
    return;
  }
  if (!sendFrame(fd, 0, &yes, 1) || !ask.stream) {
    close(file);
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

// --- In the parent ------------------------------------------------------------------------

bool isAbsence(int err) {
  switch (err) {
    case ENOENT:
    case ENOTDIR:
    case EACCES:
    case EPERM:
    case ELOOP:
    case ENAMETOOLONG:
    case EISDIR:
    case EINVAL:
      return true;
    default:
      return false;
  }
}

// One frame of the helper's answer into payload; raises 71 when none comes within the bound.
FrameHeader receive(HelperProcess& helper, std::string& payload,
                    HelperProcess::Clock::time_point deadline) {
  FrameHeader header;
  if (helper.read(&header, sizeof header, deadline) != HelperProcess::Read::kComplete)
    throw RunTimeError(errc::kNotReady);
  payload.resize(header.length);
  if (header.length > 0 &&
      helper.read(payload.data(), header.length, deadline) != HelperProcess::Read::kComplete)
    throw RunTimeError(errc::kNotReady);
  return header;
}

// Raises the DOS error for a failure that is more than an absence; true for an absence.
bool absentOrRaise(int err) {
  if (isAbsence(err)) return true;
  throw RunTimeError(dosErrorFor(err));
}

class HelperStream : public ByteSource {
 public:
  HelperStream(std::unique_ptr<HelperProcess> helper, std::chrono::milliseconds bound)
      : helper_(std::move(helper)), bound_(bound) {}

  int next() override {
    while (pos_ == block_.size()) {
      if (ended_) return -1;
      refill();
    }
    return uint8_t(block_[pos_++]);
  }

 private:
  void refill() {
    pos_ = 0;
    block_.clear();
    const FrameHeader header = receive(*helper_, block_, HelperProcess::Clock::now() + bound_);
    if (header.error != 0) {
      ended_ = true;
      helper_->abandon();
      throw RunTimeError(isAbsence(header.error) ? errc::kReadError : dosErrorFor(header.error));
    }
    if (header.length == 0) {
      ended_ = true;
      helper_->abandon();
    }
  }

  std::unique_ptr<HelperProcess> helper_;
  std::chrono::milliseconds bound_;
  std::string block_;
  size_t pos_ = 0;
  bool ended_ = false;
};

}  // namespace

int16_t dosErrorFor(int err) noexcept {
  if (isAbsence(err)) return 0;
  switch (err) {
    case ENOMEDIUM:
    case ENXIO:
    case ENODEV:
    case EHOSTDOWN:
    case EHOSTUNREACH:
    case ENETDOWN:
    case ENETUNREACH:
    case ETIMEDOUT:
    case ENOTCONN:
    case ECONNREFUSED:
    case ECONNRESET:
    case ECONNABORTED:
    case ESHUTDOWN:
    case ESTALE:
    case ENOLINK:
    case EAGAIN:
    case EBUSY:
      return errc::kNotReady;
    case EMEDIUMTYPE:
      return errc::kUnknownMedia;
    default:
      return errc::kReadError;
  }
}

std::optional<SpaceFigures> FsQuery::space(const std::string& dir, bool stall) {
  HelperProcess helper(stall ? stallWork : spaceWork, dir.c_str());
  std::string payload;
  const FrameHeader header = receive(helper, payload, HelperProcess::Clock::now() + bound_);
  if (header.error != 0) {
    absentOrRaise(header.error);
    return std::nullopt;
  }
  if (payload.size() != sizeof(SpaceFigures)) throw RunTimeError(errc::kReadError);
  SpaceFigures figures;
  std::memcpy(&figures, payload.data(), sizeof figures);
  return figures;
}

std::optional<std::string> FsQuery::label(const std::string& dir, bool stall) {
  HelperProcess helper(stall ? stallWork : labelWork, dir.c_str());
  std::string payload;
  const FrameHeader header = receive(helper, payload, HelperProcess::Clock::now() + bound_);
  if (header.error != 0) {
    absentOrRaise(header.error);
    return std::nullopt;
  }
  if (payload.empty()) throw RunTimeError(errc::kReadError);
  const std::string name = payload.substr(1);
  return payload[0] == kUdevLabel ? decodeUdevName(name) : name;
}

bool FsQuery::canRead(const LookupPlan& plan, bool stall) {
  const LookupRequest request{&plan, false};
  HelperProcess helper(stall ? stallWork : lookupWork, &request);
  std::string payload;
  const FrameHeader header = receive(helper, payload, HelperProcess::Clock::now() + bound_);
  if (header.error != 0) return !absentOrRaise(header.error);
  return payload.size() == 1 && payload[0] == 1;
}

std::unique_ptr<ByteSource> FsQuery::open(const LookupPlan& plan, bool stall) {
  // The child has its own copy of the request and the plan from the fork on.
  const LookupRequest request{&plan, true};
  auto helper = std::make_unique<HelperProcess>(stall ? stallWork : lookupWork, &request);
  std::string payload;
  const FrameHeader header = receive(*helper, payload, HelperProcess::Clock::now() + bound_);
  if (header.error != 0) {
    absentOrRaise(header.error);
    return nullptr;
  }
  if (payload.size() != 1 || payload[0] != 1) return nullptr;
  return std::make_unique<HelperStream>(std::move(helper), bound_);
}

}  // namespace spt::host
