// File-system questions in a helper process. The functions in the first part run in the child
// after fork: only system calls and code that neither allocates nor locks. One child answers the
// questions one after another (a fork costs far more than a question); each question is a
// request (kind, length, bytes) and its answer frames: a header (errno, length) and length
// bytes, one frame for most questions, a file's blocks ended by length 0 for a stream. A child
// that is late is abandoned, and the next question gets a new one.
#include "platform/host/fs_query.h"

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

#include "platform/host/helper_process.h"
#include "platform/host/messages.h"
#include "platform/run_time_error.h"

namespace spt::host {

struct FrameHeader {
  int32_t error = 0;    ///< errno in the child; 0 when the payload is the answer
  uint32_t length = 0;  ///< payload bytes that follow
};

namespace {

enum class Ask : uint32_t { kSpace = 1, kLabel, kLookup, kStall };
struct RequestHeader {
  Ask kind{};
  uint32_t length = 0;  ///< request bytes that follow: a directory, or a lookup plan
};

constexpr uint32_t kBlockSize = 16 * 1024;  // file bytes per frame
constexpr size_t kPathRoom = 4096;
constexpr size_t kRequestRoom = 32 * 1024;  // a request's bytes in the child
constexpr size_t kMaxComponents = 1024;     // of a lookup plan in the child
// A stream given up before its end is read on to its end frame for at most this many frames,
// so that the helper can answer the next question; beyond that the helper is let go of.
constexpr int kDrainFrames = 4;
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
                             uint64_t(fs.f_frsize != 0 ? fs.f_frsize : fs.f_bsize),
                             uint64_t(fs.f_bfree)};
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
    sendFrame(fd, 0, &no, 1);
    close(file);
    return;
  }
  if (!sendFrame(fd, 0, &yes, 1) || !stream) {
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

// The helper's life: one request after another until the parent closes its end.
void serveWork(int fd, const void*) {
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
      case Ask::kSpace:
        spaceWork(fd, childRequest);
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
  if (err == EMFILE || err == ENFILE || err == ENOMEM || err == EAGAIN)
    deferMessage(failureMessage("cannot ask the file system", err));  // said, not just Not Ready
  throw RunTimeError(dosErrorFor(err));
}

// The request bytes of a lookup (see parseLookup).
std::string lookupRequest(const LookupPlan& plan, bool stream) {
  std::string bytes(1, stream ? '\1' : '\0');
  const auto number = [&](size_t n) {
    const auto v = uint32_t(n);
    bytes.append(reinterpret_cast<const char*>(&v), sizeof v);
  };
  const auto text = [&](std::string_view s) {
    number(s.size());
    bytes.append(s);
  };
  text(plan.root);
  number(plan.components.size());
  for (const NameComponent& part : plan.components) {
    text(part.spelt);
    text(part.dos);
  }
  return bytes;
}

}  // namespace

// The helper waiting for the next question; shared with open streams, which give theirs back.
struct FsQuery::Helpers {
  std::unique_ptr<HelperProcess> idle;

  void giveBack(std::unique_ptr<HelperProcess> helper) {
    if (helper && helper->listening() && !idle) idle = std::move(helper);
  }
};

namespace {

class HelperStream : public ByteSource {
 public:
  HelperStream(std::unique_ptr<HelperProcess> helper, std::shared_ptr<FsQuery::Helpers> helpers,
               std::chrono::milliseconds bound)
      : helper_(std::move(helper)), helpers_(std::move(helpers)), bound_(bound) {}

  ~HelperStream() override {
    // Given up before its end: read on to the end frame, so that the helper can answer again.
    try {
      for (int frame = 0; !ended_ && frame < kDrainFrames; ++frame)
        refill();
    } catch (const RunTimeError&) {
    }
  }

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
    if (header.error != 0 || header.length == 0) {
      // The answer is complete: the helper waits for the next question.
      ended_ = true;
      helpers_->giveBack(std::move(helper_));
    }
    if (header.error != 0)
      throw RunTimeError(isAbsence(header.error) ? errc::kReadError : dosErrorFor(header.error));
  }

  std::unique_ptr<HelperProcess> helper_;
  std::shared_ptr<FsQuery::Helpers> helpers_;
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

FsQuery::FsQuery(std::chrono::milliseconds bound)
    : bound_(bound), helpers_(std::make_shared<Helpers>()) {}

FsQuery::~FsQuery() = default;

void FsQuery::prepare() {
  if (!helpers_->idle || !helpers_->idle->listening())
    helpers_->idle = std::make_unique<HelperProcess>(serveWork, nullptr);
}

std::unique_ptr<HelperProcess> FsQuery::ask(uint32_t kind, std::string_view request) {
  const RequestHeader header{Ask(kind), uint32_t(request.size())};
  std::string bytes(reinterpret_cast<const char*>(&header), sizeof header);
  bytes.append(request);
  // An idle helper may have gone since its last answer (killed from outside): then a new one.
  for (int attempt = 0; attempt < 2; ++attempt) {
    prepare();
    std::unique_ptr<HelperProcess> helper = std::move(helpers_->idle);
    if (helper->send(bytes.data(), bytes.size())) return helper;
  }
  throw RunTimeError(errc::kNotReady);
}

FrameHeader FsQuery::answer(std::unique_ptr<HelperProcess> helper, std::string& payload) {
  const FrameHeader header = receive(*helper, payload, HelperProcess::Clock::now() + bound_);
  helpers_->giveBack(std::move(helper));
  return header;
}

std::optional<SpaceFigures> FsQuery::space(const std::string& dir, bool stall) {
  std::string payload;
  const FrameHeader header = answer(ask(uint32_t(stall ? Ask::kStall : Ask::kSpace), dir), payload);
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
  std::string payload;
  const FrameHeader header = answer(ask(uint32_t(stall ? Ask::kStall : Ask::kLabel), dir), payload);
  if (header.error != 0) {
    absentOrRaise(header.error);
    return std::nullopt;
  }
  if (payload.empty()) throw RunTimeError(errc::kReadError);
  const std::string name = payload.substr(1);
  return payload[0] == kUdevLabel ? decodeUdevName(name) : name;
}

bool FsQuery::canRead(const LookupPlan& plan, bool stall) {
  std::string payload;
  const FrameHeader header = answer(
      ask(uint32_t(stall ? Ask::kStall : Ask::kLookup), lookupRequest(plan, false)), payload);
  if (header.error != 0) return !absentOrRaise(header.error);
  return payload.size() == 1 && payload[0] == 1;
}

std::unique_ptr<ByteSource> FsQuery::open(const LookupPlan& plan, bool stall) {
  std::unique_ptr<HelperProcess> helper =
      ask(uint32_t(stall ? Ask::kStall : Ask::kLookup), lookupRequest(plan, true));
  std::string payload;
  const FrameHeader header = receive(*helper, payload, HelperProcess::Clock::now() + bound_);
  if (header.error != 0) {
    helpers_->giveBack(std::move(helper));
    absentOrRaise(header.error);
    return nullptr;
  }
  if (payload.size() != 1 || payload[0] != 1) {
    helpers_->giveBack(std::move(helper));
    return nullptr;
  }
  return std::make_unique<HelperStream>(std::move(helper), helpers_, bound_);
}

}  // namespace spt::host
