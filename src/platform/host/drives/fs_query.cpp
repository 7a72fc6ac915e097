// File-system questions asked of a helper process, the program's side: the questions put into
// requests, the answers read against the bound, a late helper let go of. The helper's side, which
// runs after fork, is fs_query_child.cpp; the bytes between them are in fs_query_protocol.h.
#include "platform/host/drives/fs_query.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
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
  raiseUnlessAbsent(err);
  return true;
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

SpaceFigures spaceFigures(const fs_protocol::StatfsCounts& counts) noexcept {
  const auto bytes = [&](uint64_t blocks) {
    return SpaceFigures::bytes(blocks, counts.fragmentSize);
  };
  SpaceFigures figures;
  figures.clusterBytes = counts.fragmentSize;
  figures.totalBytes = bytes(counts.totalBlocks);
  figures.freeBytes = bytes(counts.availableBlocks);
  figures.rootFreeBytes = bytes(counts.freeBlocks);
  if (counts.files != 0) {
    figures.files = counts.files;
    figures.freeFiles = counts.freeFiles;
  }
  return figures;
}

void raiseUnlessAbsent(int err) {
  if (isAbsence(err)) return;
  if (err == EMFILE || err == ENFILE || err == ENOMEM || err == EAGAIN)
    deferMessage(failureMessage("cannot ask the file system", err));  // said, not just Not Ready
  throw RunTimeError(dosErrorFor(err));
}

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

namespace {

// kPlace's answer from its payload.
PlaceAnswer placeFrom(const std::string& payload) {
  fs_protocol::PlaceFrame found;
  if (payload.size() < sizeof found) throw RunTimeError(errc::kReadError);
  std::memcpy(&found, payload.data(), sizeof found);
  if (payload.size() != sizeof found + found.pathLength) throw RunTimeError(errc::kReadError);
  Place place;
  place.path = payload.substr(sizeof found);
  place.directory = found.mode == S_IFDIR;
  place.mountId = found.mountId;
  place.space = spaceFigures(found.counts);
  return {std::move(place), 0};
}

}  // namespace

PlaceAnswer FsQuery::place(int drive, const std::string& path) {
  std::string payload;
  const FrameHeader header = answer(ask(Ask::kPlace, drive, path), payload);
  if (header.error != 0) return {std::nullopt, header.error};
  return placeFrom(payload);
}

NamedPlace FsQuery::namedPlace(const std::string& path) {
  NamedPlace out;
  try {
    std::unique_ptr<HelperProcess> helper = ask(Ask::kNamedPlace, 0, path);
    const auto deadline = answerDue();
    std::string payload;
    FrameHeader header = receive(*helper, payload, deadline);
    if (header.error != 0) {
      helpers_->giveBack(std::move(helper));
      out.place = PlaceAnswer{std::nullopt, header.error};
      return out;
    }
    out.named = true;
    header = receive(*helper, payload, deadline);  // the same bound for the whole question
    helpers_->giveBack(std::move(helper));
    out.place = header.error != 0 ? PlaceAnswer{std::nullopt, header.error} : placeFrom(payload);
  } catch (const RunTimeError&) {
  }
  return out;
}

PlaceAnswer FsQuery::placeHere(int drive, const std::string& dir) {
  if (stalled_ && stalled_(drive)) return place(drive, dir);
  // No symbolic link is followed: the walk stays on the mounts the name itself shows. A link,
  // or a kernel without openat2, leaves the question to the helper.
  open_how how{};
  how.flags = O_PATH | O_CLOEXEC;
  how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  const int fd = int(syscall(SYS_openat2, AT_FDCWD, dir.c_str(), &how, sizeof how));
  if (fd < 0) {
    const int err = errno;
    if (err == ELOOP || err == ENOSYS || err == EAGAIN || err == EPERM) return place(drive, dir);
    return {std::nullopt, err};
  }
  Place place;
  struct statx sx {};
  struct statfs fs {};
  int err = 0;
  if (statx(fd, "", AT_EMPTY_PATH, STATX_TYPE | STATX_MNT_ID, &sx) != 0) {
    err = errno;
  } else if (!(sx.stx_mask & STATX_MNT_ID)) {
    err = ENOSYS;
  } else if (fstatfs(fd, &fs) != 0) {
    err = errno;
  }
  close(fd);
  if (err == ENOSYS) return this->place(drive, dir);  // the helper reads the mount elsewhere
  if (err != 0) return {std::nullopt, err};
  place.path = dir;
  place.directory = (sx.stx_mode & S_IFMT) == S_IFDIR;
  place.mountId = sx.stx_mnt_id;
  place.space = spaceFigures(countsOf(fs));
  return {std::move(place), 0};
}

std::optional<LabelFound> FsQuery::label(int drive, const std::string& dir) {
  std::string payload;
  const FrameHeader header = answer(ask(Ask::kLabel, drive, dir), payload);
  if (header.error != 0) {
    absentOrRaise(header.error);
    return std::nullopt;
  }
  fs_protocol::LabelHeader found;
  if (payload.size() < sizeof found) throw RunTimeError(errc::kReadError);
  std::memcpy(&found, payload.data(), sizeof found);
  const std::string name = payload.substr(sizeof found);
  return LabelFound{found.spelling == fs_protocol::kUdevLabel ? decodeUdevName(name) : name,
                    found.mountId};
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
