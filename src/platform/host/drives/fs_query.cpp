// File-system questions asked of a helper process, the program's side: the questions put into
// requests, the answers read against the bound, a late helper let go of. The helper's side, which
// runs after fork, is fs_query_child.cpp; the bytes between them are in fs_query_protocol.h.
#include "platform/host/drives/fs_query.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/host/drives/helper_process.h"
#include "platform/host/shared/messages.h"
#include "platform/run_time_error.h"

namespace spt::host {

using fs_protocol::Ask;
using fs_protocol::FrameHeader;

namespace {

// A stream given up before its end is read on to its end frame for at most this many frames,
// so that the helper can answer the next question; beyond that the helper is let go of.
constexpr int kDrainFrames = 4;
// How long the end of the program waits for its helpers to end.
constexpr std::chrono::milliseconds kCollectLimit{100};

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

FsQuery::FsQuery(std::chrono::milliseconds bound, StallSwitch stalled)
    : bound_(bound), stalled_(std::move(stalled)), helpers_(std::make_shared<Helpers>()) {}

FsQuery::~FsQuery() {
  // The waiting helper is told to go, and every helper let go of is collected now, so that its
  // time counts as the program's and nothing is left running after it; only one the kernel
  // holds on a hung file system is left behind.
  helpers_->idle.reset();
  HelperProcess::collectAll(kCollectLimit);
}

void FsQuery::prepare() {
  if (!helpers_->idle || !helpers_->idle->listening())
    helpers_->idle = std::make_unique<HelperProcess>(fs_protocol::serveQuestions, nullptr);
}

std::chrono::steady_clock::time_point FsQuery::answerDue() const {
  const auto due = HelperProcess::Clock::now() + bound_;
  return deadline_ ? std::min(due, *deadline_) : due;
}

std::unique_ptr<HelperProcess> FsQuery::ask(Ask kind, int drive, std::string_view request) {
  if (deadline_ && HelperProcess::Clock::now() >= *deadline_) throw RunTimeError(errc::kNotReady);
  if (stalled_ && stalled_(drive)) kind = Ask::kStall;
  const fs_protocol::RequestHeader header{kind, uint32_t(request.size())};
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
  const FrameHeader header = receive(*helper, payload, answerDue());
  helpers_->giveBack(std::move(helper));
  return header;
}

std::optional<SpaceFigures> FsQuery::space(int drive, const std::string& dir) {
  std::string payload;
  const FrameHeader header = answer(ask(Ask::kSpace, drive, dir), payload);
  if (header.error != 0) {
    absentOrRaise(header.error);
    return std::nullopt;
  }
  if (payload.size() != sizeof(SpaceFigures)) throw RunTimeError(errc::kReadError);
  SpaceFigures figures;
  std::memcpy(&figures, payload.data(), sizeof figures);
  return figures;
}

std::optional<SpaceFigures> FsQuery::spaceHere(int drive, const std::string& dir) {
  if (stalled_ && stalled_(drive)) return space(drive, dir);
  // No symbolic link is followed: the walk stays on the mounts the name itself shows. A link,
  // or a kernel without openat2, leaves the question to the helper.
  open_how how{};
  how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
  how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  const int fd = int(syscall(SYS_openat2, AT_FDCWD, dir.c_str(), &how, sizeof how));
  if (fd < 0) {
    const int err = errno;
    if (err == ELOOP || err == ENOSYS || err == EAGAIN || err == EPERM) return space(drive, dir);
    absentOrRaise(err);
    return std::nullopt;
  }
  struct statfs fs {};
  const int err = fstatfs(fd, &fs) == 0 ? 0 : errno;
  close(fd);
  if (err != 0) {
    absentOrRaise(err);
    return std::nullopt;
  }
  return spaceFiguresOf(fs);
}

std::optional<std::string> FsQuery::label(int drive, const std::string& dir) {
  std::string payload;
  const FrameHeader header = answer(ask(Ask::kLabel, drive, dir), payload);
  if (header.error != 0) {
    absentOrRaise(header.error);
    return std::nullopt;
  }
  if (payload.empty()) throw RunTimeError(errc::kReadError);
  const std::string name = payload.substr(1);
  return payload[0] == fs_protocol::kUdevLabel ? decodeUdevName(name) : name;
}

bool FsQuery::canRead(const LookupPlan& plan) {
  std::string payload;
  const FrameHeader header =
      answer(ask(Ask::kLookup, plan.drive, lookupRequest(plan, false)), payload);
  if (header.error != 0) return !absentOrRaise(header.error);
  return payload.size() == 1 && payload[0] == 1;
}

std::unique_ptr<ByteSource> FsQuery::open(const LookupPlan& plan) {
  std::unique_ptr<HelperProcess> helper = ask(Ask::kLookup, plan.drive, lookupRequest(plan, true));
  std::string payload;
  const FrameHeader header = receive(*helper, payload, answerDue());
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
