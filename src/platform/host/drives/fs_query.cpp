// File-system questions asked of helper processes, the program's side: the questions put into
// requests and their answers read out of the frames the helpers send. The pool that sends them
// and awaits the answers is helper_pool.cpp; the helper's side is fs_query_child.cpp; the bytes
// between them are in fs_query_protocol.h.
#include "platform/host/drives/fs_query.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/run_time_error.h"

namespace spt::host {

using fs_protocol::Ask;
using Clock = std::chrono::steady_clock;

namespace {

// A stream given up before its end is read on to its end frame for at most this many frames,
// so that the helper can answer the next question; beyond that the helper is let go of.
constexpr int kDrainFrames = 4;

// The request bytes of a lookup (see parseLookup).
std::string lookupRequest(std::string_view root, const std::vector<NameComponent>& components,
                          bool stream) {
  std::string bytes(1, stream ? '\1' : '\0');
  const auto number = [&](size_t n) {
    const auto v = uint32_t(n);
    bytes.append(reinterpret_cast<const char*>(&v), sizeof v);
  };
  const auto text = [&](std::string_view s) {
    number(s.size());
    bytes.append(s);
  };
  text(root);
  number(components.size());
  for (const NameComponent& part : components) {
    text(part.spelt);
    text(part.dos);
  }
  return bytes;
}

class HelperStream : public ByteSource {
 public:
  explicit HelperStream(LentHelper lent) : lent_(std::move(lent)) {}

  ~HelperStream() override {
    // Given up before its end: read on to the end frame, so that the helper can answer again.
    for (int frame = 0; !lent_.ended() && frame < kDrainFrames; ++frame)
      lent_.next();
  }

  int next() override {
    while (pos_ == block_.size()) {
      if (lent_.ended()) return -1;
      refill();
    }
    return uint8_t(block_[pos_++]);
  }

 private:
  void refill() {
    pos_ = 0;
    LentHelper::Got got = lent_.next();
    block_ = std::move(got.bytes);
    if (got.next == LentHelper::Next::kNoAnswer) throw RunTimeError(errc::kNotReady);
    if (got.next == LentHelper::Next::kError)
      throw RunTimeError(isAbsence(got.error) ? errc::kReadError : dosErrorFor(got.error));
  }

  LentHelper lent_;
  std::string block_;
  size_t pos_ = 0;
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

FsQuery::FsQuery(std::chrono::milliseconds bound, StallSwitch stalled,
                 std::optional<std::string> runtimeDirectory)
    : stalled_(std::move(stalled)),
      pool_(std::make_shared<HelperPool>(bound, std::move(runtimeDirectory))) {}

FsQuery::~FsQuery() {
  pool_->close();
}

bool FsQuery::prepare() {
  return pool_->prepare();
}

void FsQuery::setDeadline(std::chrono::steady_clock::time_point deadline) {
  pool_->setDeadline(deadline);
}

void FsQuery::setGate(int drive) {
  pool_->setGate(drive);
}

int FsQuery::startFailure() const {
  return pool_->startError();
}

bool FsQuery::recordsHelpers() const {
  return pool_->recordsHelpers();
}

FsQuery::Pending FsQuery::question(Ask kind, Subject subject, std::string_view request) {
  if (Pending expected = pool_->take(kind, subject, request)) return expected;
  auto q = std::make_shared<Question>();
  q->kind = kind;
  q->subject = subject;
  q->request = std::string(request);
  const Ask sent = stalled_ && stalled_(subject.drive) ? Ask::kStall : kind;
  const fs_protocol::RequestHeader header{sent, uint32_t(request.size())};
  q->bytes.assign(reinterpret_cast<const char*>(&header), sizeof header);
  q->bytes.append(request);
  return q;
}

void FsQuery::expect(Ask kind, Subject subject, std::string_view request, bool gated) {
  Pending q = question(kind, subject, request);
  q->gated = gated;
  pool_->expect(std::move(q));
}

void FsQuery::expectPlace(Subject subject, const std::string& path, bool gated) {
  expect(Ask::kPlace, subject, path, gated);
}

void FsQuery::expectPlaceWithPath(Subject subject, const std::string& path) {
  expect(Ask::kPlaceWithPath, subject, path, false);
}

void FsQuery::expectLabel(Subject subject, const std::string& dir, bool gated) {
  expect(Ask::kLabel, subject, dir, gated);
}

void FsQuery::expectNamedPlace(Subject subject, const std::string& path) {
  expect(Ask::kNamedPlace, subject, path, false);
}

Result<Frame> FsQuery::answer(const Pending& asked) {
  pool_->settle(asked, std::nullopt);
  if (asked->state != Question::State::kDone) return Failed{failure::kNoAnswer};
  return std::move(asked->frames.front());
}

namespace {

// kPlace's answer, with the path it names.
Place placeOf(const fs_protocol::PlaceFrame& found, std::string path) {
  Place place;
  place.path = std::move(path);
  place.directory = found.mode == S_IFDIR;
  place.mountId = found.mountId;
  place.uniqueMountId = found.uniqueMountId;
  place.space = spaceFigures(found.counts);
  return place;
}

// kPlace's answer from its frame: the helper's errno, or EIO for a payload that is none.
Result<Place> placeFrom(const Frame& frame) {
  if (frame.header.error != 0) return Failed{frame.header.error};
  const std::string& payload = frame.payload;
  fs_protocol::PlaceFrame found;
  if (payload.size() < sizeof found) return Failed{EIO};
  std::memcpy(&found, payload.data(), sizeof found);
  if (payload.size() != sizeof found + found.pathLength) return Failed{EIO};
  return placeOf(found, payload.substr(sizeof found));
}

// A lookup's answer: whether the plan leads to a regular file that opened for reading.
bool opens(const Frame& frame) {
  return frame.header.error == 0 && frame.payload.size() == 1 && frame.payload[0] == 1;
}

}  // namespace

Result<Place> FsQuery::place(Subject subject, const std::string& path) {
  const Result<Frame> frame = answer(question(Ask::kPlace, subject, path));
  if (!frame) return Failed{frame.error()};
  return placeFrom(*frame);
}

Result<Place> FsQuery::placeWithPath(Subject subject, const std::string& path) {
  const Result<Frame> frame = answer(question(Ask::kPlaceWithPath, subject, path));
  if (!frame) return Failed{frame.error()};
  return placeFrom(*frame);
}

FsQuery::Pending FsQuery::startNamedPlace(Subject subject, const std::string& path) {
  Pending q = question(Ask::kNamedPlace, subject, path);
  pool_->dispatch(q);
  return q;
}

std::optional<NamedPlace> FsQuery::namedPlace(const Pending& pending,
                                              std::optional<Clock::time_point> giveUp) {
  pool_->settle(pending, giveUp);
  if (!pending->settled()) return std::nullopt;
  NamedPlace out;
  const auto& frames = pending->frames;
  out.named = !frames.empty() && frames[0].header.error == 0;
  if (pending->state != Question::State::kDone) return out;
  if (!out.named) {
    out.place = Failed{frames[0].header.error};
  } else if (Result<Place> found = placeFrom(frames[1]); found || frames[1].header.error != 0) {
    out.place = std::move(found);
  }  // else a payload that is none: no answer
  return out;
}

NamedPlace FsQuery::namedPlace(Subject subject, const std::string& path) {
  return *namedPlace(startNamedPlace(subject, path));
}

Result<Place> FsQuery::placeHere(Subject subject, const std::string& dir, MountKey expected) {
  if (stalled_ && stalled_(subject.drive)) return place(subject, dir);
  const fs_protocol::HereAnswer here = fs_protocol::placeHere(dir.c_str(), expected);
  if (here.outcome == fs_protocol::HereAnswer::Outcome::kToHelper) return place(subject, dir);
  if (here.outcome == fs_protocol::HereAnswer::Outcome::kFailed) return Failed{here.error};
  return placeOf(here.frame, dir);
}

Result<LabelFound> FsQuery::label(Subject subject, const std::string& dir) {
  const Result<Frame> frame = answer(question(Ask::kLabel, subject, dir));
  if (!frame) return Failed{frame.error()};
  if (frame->header.error != 0) return Failed{frame->header.error};
  const std::string& payload = frame->payload;
  fs_protocol::LabelHeader found;
  if (payload.size() < sizeof found) return Failed{EIO};
  std::memcpy(&found, payload.data(), sizeof found);
  const std::string name = payload.substr(sizeof found);
  return LabelFound{found.spelling == fs_protocol::kUdevLabel ? decodeUdevName(name) : name,
                    MountKey{found.mountId, found.uniqueMountId}};
}

Result<bool> FsQuery::canRead(Subject subject, const LookupPlan& plan) {
  const Result<Frame> frame =
      answer(question(Ask::kLookup, subject, lookupRequest(plan.root, plan.components, false)));
  if (!frame) return Failed{frame.error()};
  if (frame->header.error != 0) return Failed{frame->header.error};
  return opens(*frame);
}

// A stream's lookup, asked: a helper lent to the file's blocks when it opened; otherwise the
// question's state and the first frame's errno (0 when the name is no regular file).
struct FsQuery::Opening {
  Question::State state = Question::State::kLate;
  int error = 0;  ///< kUnsent: why no helper could start; kDone: why the file did not open
  std::optional<LentHelper> lent;
};

FsQuery::Opening FsQuery::openStream(Subject subject, std::string request) {
  Pending q = question(Ask::kLookup, subject, request);
  q->lends = true;
  pool_->settle(q, std::nullopt);
  Opening out;
  out.state = q->state;
  if (q->state == Question::State::kUnsent) out.error = q->startError;
  if (q->state != Question::State::kDone) return out;
  const Frame& first = q->frames.front();
  if (opens(first)) {
    out.lent.emplace(std::move(q->lent), pool_, subject);
  } else {
    pool_->giveBack(std::move(q->lent));
    // A lookup that found something it will not open (a directory, a device) says no errno.
    out.error = first.header.error != 0 ? first.header.error : failure::kNotRegular;
  }
  return out;
}

Result<std::unique_ptr<ByteSource>> FsQuery::open(Subject subject, const LookupPlan& plan) {
  Opening opening = openStream(subject, lookupRequest(plan.root, plan.components, true));
  if (opening.state != Question::State::kDone) return Failed{failure::kNoAnswer};
  if (!opening.lent) return Failed{opening.error};
  return std::unique_ptr<ByteSource>(std::make_unique<HelperStream>(std::move(*opening.lent)));
}

Result<std::string> FsQuery::readFile(Subject subject, const std::string& path, size_t most) {
  Opening opening = openStream(subject, lookupRequest(path, {}, true));
  if (opening.state == Question::State::kUnsent) return Failed{opening.error};
  if (opening.state != Question::State::kDone) return Failed{failure::kNoAnswer};
  if (!opening.lent) return Failed{opening.error};
  LentHelper& lent = *opening.lent;
  std::string bytes;
  for (;;) {
    LentHelper::Got got = lent.next();
    switch (got.next) {
      case LentHelper::Next::kNoAnswer:
        return Failed{failure::kNoAnswer};
      case LentHelper::Next::kError:
        return Failed{got.error};
      case LentHelper::Next::kEnd:
        return bytes;
      case LentHelper::Next::kBlock:
        break;
    }
    // The helper, still sending, is let go of.
    if (bytes.size() + got.bytes.size() > most) return Failed{failure::kTooLarge};
    bytes += got.bytes;
  }
}

}  // namespace spt::host
