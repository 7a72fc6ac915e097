// File-system questions asked of helper processes, the program's side: the questions put into
// requests, sent to a pool of helpers, the answers read against the bound, a late helper let go
// of. While the question waited for is slow, the ones expected after it go to another helper, so
// that every file system that hangs holds one helper and the run pays the bound about once. The
// helper's side is fs_query_child.cpp; the bytes between them are in fs_query_protocol.h.
#include "platform/host/drives/fs_query.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <list>
#include <set>
#include <vector>

#include "platform/host/drives/held_helpers.h"
#include "platform/host/drives/helper_process.h"
#include "platform/host/shared/messages.h"
#include "platform/run_time_error.h"

namespace spt::host {

using fs_protocol::Ask;
using fs_protocol::FrameHeader;
using Clock = std::chrono::steady_clock;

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

// One frame of a helper's answer into payload; raises 71 when none comes within the bound,
// which each report of progress starts again.
FrameHeader receive(HelperProcess& helper, std::string& payload, std::chrono::milliseconds bound) {
  FrameHeader header;
  do {
    if (helper.read(&header, sizeof header, Clock::now() + bound) != HelperProcess::Read::kComplete)
      throw RunTimeError(errc::kNotReady);
  } while (header.error == fs_protocol::kProgress && header.length == 0);
  const auto deadline = Clock::now() + bound;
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

struct Frame {
  FrameHeader header;
  std::string payload;
};

// The mount's unique ID where the kernel has it (Linux 6.8), else 0.
uint64_t uniqueMountIdOf(int fd) {
  struct statx sx {};
  if (statx(fd, "", AT_EMPTY_PATH | AT_STATX_DONT_SYNC, kStatxMountIdUnique, &sx) != 0) return 0;
  return (sx.stx_mask & kStatxMountIdUnique) ? sx.stx_mnt_id : 0;
}

}  // namespace

struct FsQuery::Question {
  Ask kind;  ///< as the caller asked it (the stall switch may send kStall instead)
  Subject subject;
  std::string request;  ///< the request's bytes, for matching an expected question
  std::string bytes;    ///< the header and the request, as sent
  bool lends = false;   ///< a stream: after its first frame the helper goes to the reader
  bool gated = false;
  enum class State { kWaiting, kAsked, kDone, kLate, kUnsent };
  State state = State::kWaiting;
  int startError = 0;  ///< kUnsent: why no helper could take it
  Clock::time_point askedAt{};
  Clock::time_point heardAt{};  ///< the helper's last word on it: asked, or a report of progress
  std::vector<Frame> frames;
  std::unique_ptr<HelperProcess> lent;  ///< a stream's helper, once its first frame came

  bool complete() const {
    if (frames.empty()) return false;
    if (kind == Ask::kNamedPlace) return frames[0].header.error != 0 || frames.size() >= 2;
    return true;
  }
  bool settled() const {
    return state == State::kDone || state == State::kLate || state == State::kUnsent;
  }
};

namespace {

// A helper and the question it is answering, with the frame that is coming in.
struct Slot {
  explicit Slot(std::unique_ptr<HelperProcess> process) : helper(std::move(process)) {}
  std::unique_ptr<HelperProcess> helper;
  FsQuery::Pending question;  ///< nullptr while it waits for one
  bool slow = false;          ///< its question has taken longer than slowAfter()
  FrameHeader header{};
  size_t got = 0;  ///< bytes of the header, then of the payload, read so far
  bool inPayload = false;
  std::string payload;
};

}  // namespace

// The helpers, the questions expected ahead, and what the run has learnt of its file systems.
// Shared with open streams, which give their helpers back.
struct FsQuery::Pool {
  std::chrono::milliseconds bound;
  std::optional<Clock::time_point> deadline;
  std::list<Slot> slots;
  std::vector<Pending> ahead;
  std::set<uint64_t> unanswered;  ///< file systems with a question that went unanswered
  int gateDrive = 0;
  bool gateOpen = false;
  int startError = 0;
  bool answered = false;
  bool seenSlow = false;  ///< a question of the run has been slow
  /// Helpers in flight when one more could not be started (a limit on processes or memory).
  size_t ceiling = SIZE_MAX;

  HeldHelpers held;
  /// Helpers let go of with a question unanswered, and the mount each was asked about.
  std::vector<std::pair<pid_t, uint64_t>> letGo;

  Pool(std::chrono::milliseconds b, std::optional<std::string> runtimeDirectory)
      : bound(b), held(std::move(runtimeDirectory)) {}

  // A file system is known not to answer: nothing more is asked of it in the run.
  void unanswering(const Subject& subject) {
    if (subject.fileSystem != 0) unanswered.insert(subject.fileSystem);
  }

  std::chrono::milliseconds slowAfter() const { return seenSlow ? kSlowAfterAHang : kSlowAfter; }
  size_t mostHelpers() const {
    return std::min(seenSlow ? kMostHelpersAfterAHang : kMostHelpers, ceiling);
  }
  ~Pool() {
    // Every helper is told to go; the end of FsQuery collects them.
    slots.clear();
  }

  // The bound runs from the helper's last word: a file system is not ready only once one of its
  // calls has gone unanswered that long.
  Clock::time_point due(const Question& q) const {
    const auto d = std::max(q.askedAt, q.heardAt) + bound;
    return deadline ? std::min(d, *deadline) : d;
  }

  void giveBack(std::unique_ptr<HelperProcess> helper) {
    if (helper && helper->listening()) slots.emplace_back(std::move(helper));
  }

  Slot* start(int& error) {
    std::unique_ptr<HelperProcess> helper =
        HelperProcess::start(fs_protocol::serveQuestions, {}, fs_protocol::kServeRoomBytes, error);
    if (!helper) return nullptr;
    slots.emplace_back(std::move(helper));
    return &slots.back();
  }

  void noteStartFailure(int error) {
    if (startError == 0) startError = error;
    deferMessage(failureMessage("cannot start the file-system helper", error));
  }

  bool inFlight(uint64_t fileSystem) const {
    return fileSystem != 0 && std::any_of(slots.begin(), slots.end(), [&](const Slot& s) {
             return s.question && s.question->subject.fileSystem == fileSystem;
           });
  }

  Slot* idle() {
    for (Slot& s : slots)
      if (!s.question && s.helper->listening()) return &s;
    return nullptr;
  }

  // Sends q to the slot's helper; false when that helper has gone.
  bool send(const Pending& q, Slot& slot) {
    if (!slot.helper->send(q->bytes.data(), q->bytes.size())) return false;
    q->state = Question::State::kAsked;
    q->askedAt = Clock::now();
    q->heardAt = q->askedAt;
    slot.question = q;
    slot.slow = false;
    slot.got = 0;
    slot.inPayload = false;
    return true;
  }

  // Asks q if it can go now; false when nothing after it can go either (every helper busy).
  bool consider(const Pending& q, bool awaited, Clock::time_point now) {
    if (q->state != Question::State::kWaiting) return true;
    const uint64_t fs = q->subject.fileSystem;
    if ((fs != 0 && unanswered.contains(fs)) || (deadline && now >= *deadline)) {
      q->state = Question::State::kLate;
      return true;
    }
    if (held.held(q->subject.mount)) {
      // An earlier run's helper is still held there: another would only join it.
      q->state = Question::State::kLate;
      unanswering(q->subject);
      return true;
    }
    if (inFlight(fs)) return true;  // after the one of its file system
    if (q->gated && !gateOpen) return true;
    for (int attempt = 0; attempt < 2; ++attempt) {
      Slot* slot = idle();
      if (slot == nullptr) {
        size_t busy = 0;
        bool fresh = false;
        for (const Slot& s : slots) {
          if (!s.question) continue;
          ++busy;
          fresh = fresh || !s.slow;
        }
        // A helper that may still answer soon is waited for: only while every one is slow does
        // another start.
        if (fresh || (!awaited && busy >= mostHelpers())) return false;
        int error = 0;
        slot = start(error);
        if (slot == nullptr) {
          // At a limit while helpers are out: this waits until one of them answers or is let go
          // of, and no more are started alongside them.
          if (busy > 0) {
            ceiling = ceiling == SIZE_MAX ? busy : std::max(ceiling, busy);
            return false;
          }
          if (awaited) {
            q->state = Question::State::kUnsent;
            q->startError = error;
            noteStartFailure(error);
          }
          return false;
        }
      }
      if (send(q, *slot)) return true;
      drop(*slot);  // gone since its last answer (killed from outside): another
    }
    q->state = Question::State::kLate;
    return true;
  }

  void dispatch(const Pending& awaited) {
    const auto now = Clock::now();
    if (awaited && !consider(awaited, true, now)) return;
    for (const Pending& q : ahead)
      if (!consider(q, false, now)) return;
  }

  void drop(Slot& slot) {
    for (auto it = slots.begin(); it != slots.end(); ++it) {
      if (&*it == &slot) {
        slots.erase(it);
        return;
      }
    }
  }

  // Reads what the slot's helper has sent; true when the slot is to be dropped.
  bool receive(Slot& slot) {
    Question& q = *slot.question;
    for (;;) {
      const size_t want =
          slot.inPayload ? slot.header.length - slot.got : sizeof slot.header - slot.got;
      char* into = slot.inPayload ? slot.payload.data() + slot.got
                                  : reinterpret_cast<char*>(&slot.header) + slot.got;
      if (want > 0) {
        const long n = slot.helper->readNow(into, want);
        if (n == 0) return false;
        if (n < 0) {
          q.state = Question::State::kLate;  // ended without an answer: none will come
          return true;
        }
        slot.got += size_t(n);
        if (size_t(n) < want) continue;
      }
      if (!slot.inPayload) {
        if (slot.header.error == fs_protocol::kProgress && slot.header.length == 0) {
          q.heardAt = Clock::now();
          slot.got = 0;
          continue;
        }
        slot.inPayload = true;
        slot.got = 0;
        slot.payload.assign(slot.header.length, '\0');
        if (slot.header.length > 0) continue;
      }
      q.frames.push_back(Frame{slot.header, std::move(slot.payload)});
      slot.payload.clear();
      slot.inPayload = false;
      slot.got = 0;
      if (!q.complete()) continue;
      q.state = Question::State::kDone;
      answered = true;
      if (q.lends) {
        q.lent = std::move(slot.helper);
        return true;
      }
      slot.question.reset();
      return false;
    }
  }

  // A question that has gone unanswered for its bound: its helper is let go of, and nothing
  // more is asked of its file system.
  void late(Slot& slot) {
    Question& q = *slot.question;
    q.state = Question::State::kLate;
    unanswering(q.subject);
    letGo.emplace_back(slot.helper->pid(), q.subject.mount);
    slot.helper->abandon();
  }

  // Runs the helpers until q is settled, or giveUp has passed.
  void settle(const Pending& q, std::optional<Clock::time_point> giveUp) {
    if (q->gated) gateOpen = true;  // the walk has come this far
    std::vector<pollfd> polled;
    std::vector<Slot*> polledSlots;
    for (;;) {
      // What the time has made late or slow, then whatever can be asked now.
      auto now = Clock::now();
      for (auto it = slots.begin(); it != slots.end();) {
        Slot& s = *it;
        if (s.question && now >= due(*s.question)) {
          late(s);
          it = slots.erase(it);
          continue;
        }
        if (s.question && !s.slow && now >= s.question->askedAt + slowAfter()) {
          s.slow = true;
          seenSlow = true;
          if (gateDrive != 0 && s.question->subject.drive == gateDrive) gateOpen = true;
        }
        ++it;
      }
      dispatch(q);
      if (q->settled()) return;
      now = Clock::now();
      if (giveUp && now >= *giveUp) return;
      Clock::time_point wake = giveUp.value_or(Clock::time_point::max());
      if (deadline) wake = std::min(wake, *deadline);
      polled.clear();
      polledSlots.clear();
      for (Slot& s : slots) {
        if (!s.question) continue;
        if (!s.slow) wake = std::min(wake, s.question->askedAt + slowAfter());
        wake = std::min(wake, due(*s.question));
        polled.push_back({s.helper->fd(), POLLIN, 0});
        polledSlots.push_back(&s);
      }
      if (polled.empty()) {
        // Nothing in flight that could settle q: it cannot be asked.
        q->state = Question::State::kLate;
        return;
      }
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(wake - now).count();
      const int ready =
          poll(polled.data(), polled.size(), int(std::clamp<int64_t>(left, 0, 60'000)));
      if (ready <= 0) continue;
      for (size_t i = 0; i < polled.size(); ++i) {
        if (polled[i].revents == 0) continue;
        Slot& s = *polledSlots[i];
        if (receive(s)) drop(s);
      }
    }
  }

  // The question expected ahead that this one is, taken out of the list; nullptr for none.
  Pending take(Ask kind, const Subject& subject, std::string_view request) {
    for (auto it = ahead.begin(); it != ahead.end(); ++it) {
      const Question& q = **it;
      if (q.kind == kind && q.subject.drive == subject.drive && q.request == request) {
        Pending found = *it;
        ahead.erase(it);
        return found;
      }
    }
    return nullptr;
  }
};

namespace {

class HelperStream : public ByteSource {
 public:
  HelperStream(std::unique_ptr<HelperProcess> helper, std::shared_ptr<FsQuery::Pool> pool,
               Subject subject)
      : helper_(std::move(helper)), pool_(std::move(pool)), subject_(subject) {}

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
    FrameHeader header;
    const pid_t pid = helper_->pid();
    try {
      header = receive(*helper_, block_, pool_->bound);
    } catch (const RunTimeError&) {
      ended_ = true;
      pool_->unanswering(subject_);
      pool_->letGo.emplace_back(pid, subject_.mount);
      throw;
    }
    if (header.error != 0 || header.length == 0) {
      // The answer is complete: the helper waits for the next question.
      ended_ = true;
      pool_->giveBack(std::move(helper_));
    }
    if (header.error != 0)
      throw RunTimeError(isAbsence(header.error) ? errc::kReadError : dosErrorFor(header.error));
  }

  std::unique_ptr<HelperProcess> helper_;
  std::shared_ptr<FsQuery::Pool> pool_;
  Subject subject_;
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

FsQuery::FsQuery(std::chrono::milliseconds bound, StallSwitch stalled,
                 std::optional<std::string> runtimeDirectory)
    : stalled_(std::move(stalled)),
      pool_(std::make_shared<Pool>(bound, std::move(runtimeDirectory))) {}

FsQuery::~FsQuery() {
  // The waiting helpers are told to go (they end at the closed socket), a busy one is killed,
  // and every helper let go of is collected now, so that its time counts as the program's and
  // nothing is left running after it; only one the kernel holds on a hung file system is left
  // behind. A stream still open keeps its own.
  for (Slot& slot : pool_->slots)
    if (!slot.question) slot.helper->finish();
  pool_->slots.clear();
  const std::vector<pid_t> held = HelperProcess::collectAll(kCollectLimit);
  // The ones this run let go of on a known mount, held there still, are recorded for the runs
  // after it.
  std::vector<std::pair<pid_t, uint64_t>> left;
  for (const auto& [pid, mount] : pool_->letGo)
    if (mount != 0 && std::find(held.begin(), held.end(), pid) != held.end())
      left.emplace_back(pid, mount);
  pool_->held.leave(left);
}

void FsQuery::prepare() {
  if (pool_->idle() != nullptr) return;
  int error = 0;
  if (pool_->start(error) == nullptr) {
    pool_->noteStartFailure(error);
    throw RunTimeError(errc::kNotReady);
  }
}

void FsQuery::setDeadline(std::chrono::steady_clock::time_point deadline) {
  pool_->deadline = deadline;
}

void FsQuery::setGate(int drive) {
  pool_->gateDrive = drive;
  pool_->gateOpen = false;
}

int FsQuery::startFailure() const {
  return pool_->startError;
}

bool FsQuery::answeredAny() const {
  return pool_->answered;
}

bool FsQuery::recordsHelpers() const {
  return pool_->held.kept();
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
  pool_->ahead.push_back(std::move(q));
}

void FsQuery::expectPlace(Subject subject, const std::string& path, bool gated) {
  expect(Ask::kPlace, subject, path, gated);
}

void FsQuery::expectLabel(Subject subject, const std::string& dir, bool gated) {
  expect(Ask::kLabel, subject, dir, gated);
}

void FsQuery::expectNamedPlace(Subject subject, const std::string& path) {
  expect(Ask::kNamedPlace, subject, path, false);
}

FrameHeader FsQuery::answer(const Pending& asked, std::string& payload) {
  pool_->settle(asked, std::nullopt);
  if (asked->state != Question::State::kDone) throw RunTimeError(errc::kNotReady);
  Frame& frame = asked->frames.front();
  payload = std::move(frame.payload);
  return frame.header;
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
  place.uniqueMountId = found.uniqueMountId;
  place.space = spaceFigures(found.counts);
  return {std::move(place), 0};
}

}  // namespace

PlaceAnswer FsQuery::place(Subject subject, const std::string& path) {
  std::string payload;
  const FrameHeader header = answer(question(Ask::kPlace, subject, path), payload);
  if (header.error != 0) return {std::nullopt, header.error};
  return placeFrom(payload);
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
    out.place = PlaceAnswer{std::nullopt, frames[0].header.error};
  } else if (frames[1].header.error != 0) {
    out.place = PlaceAnswer{std::nullopt, frames[1].header.error};
  } else {
    try {
      out.place = placeFrom(frames[1].payload);
    } catch (const RunTimeError&) {
    }
  }
  return out;
}

NamedPlace FsQuery::namedPlace(Subject subject, const std::string& path) {
  return *namedPlace(startNamedPlace(subject, path));
}

PlaceAnswer FsQuery::placeHere(Subject subject, const std::string& dir) {
  if (stalled_ && stalled_(subject.drive)) return place(subject, dir);
  // No symbolic link is followed: the walk stays on the mounts the name itself shows. A link,
  // a name too long for one call, or a kernel without openat2 leaves the question to the helper.
  open_how how{};
  how.flags = O_PATH | O_CLOEXEC;
  how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  const int fd = int(syscall(SYS_openat2, AT_FDCWD, dir.c_str(), &how, sizeof how));
  if (fd < 0) {
    const int err = errno;
    if (err == ELOOP || err == ENOSYS || err == EAGAIN || err == EPERM || err == ENAMETOOLONG)
      return place(subject, dir);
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
  } else if (place.uniqueMountId = uniqueMountIdOf(fd); fstatfs(fd, &fs) != 0) {
    err = errno;
  }
  close(fd);
  if (err == ENOSYS) return this->place(subject, dir);  // the helper reads the mount elsewhere
  if (err != 0) return {std::nullopt, err};
  pool_->answered = true;
  place.path = dir;
  place.directory = (sx.stx_mode & S_IFMT) == S_IFDIR;
  place.mountId = sx.stx_mnt_id;
  place.space = spaceFigures(countsOf(fs));
  return {std::move(place), 0};
}

std::optional<LabelFound> FsQuery::label(Subject subject, const std::string& dir) {
  std::string payload;
  const FrameHeader header = answer(question(Ask::kLabel, subject, dir), payload);
  if (header.error != 0) {
    absentOrRaise(header.error);
    return std::nullopt;
  }
  fs_protocol::LabelHeader found;
  if (payload.size() < sizeof found) throw RunTimeError(errc::kReadError);
  std::memcpy(&found, payload.data(), sizeof found);
  const std::string name = payload.substr(sizeof found);
  return LabelFound{found.spelling == fs_protocol::kUdevLabel ? decodeUdevName(name) : name,
                    MountKey{found.mountId, found.uniqueMountId}};
}

bool FsQuery::canRead(Subject subject, const LookupPlan& plan) {
  std::string payload;
  const FrameHeader header = answer(
      question(Ask::kLookup, subject, lookupRequest(plan.root, plan.components, false)), payload);
  if (header.error != 0) return !absentOrRaise(header.error);
  return payload.size() == 1 && payload[0] == 1;
}

std::unique_ptr<ByteSource> FsQuery::open(Subject subject, const LookupPlan& plan) {
  Pending q = question(Ask::kLookup, subject, lookupRequest(plan.root, plan.components, true));
  q->lends = true;
  pool_->settle(q, std::nullopt);
  if (q->state != Question::State::kDone) throw RunTimeError(errc::kNotReady);
  const Frame& first = q->frames.front();
  const bool yes = first.header.error == 0 && first.payload.size() == 1 && first.payload[0] == 1;
  if (!yes) {
    pool_->giveBack(std::move(q->lent));
    if (first.header.error != 0) absentOrRaise(first.header.error);
    return nullptr;
  }
  return std::make_unique<HelperStream>(std::move(q->lent), pool_, subject);
}

FileRead FsQuery::readFile(Subject subject, const std::string& path, size_t most) {
  using Outcome = FileRead::Outcome;
  FileRead out;
  Pending q = question(Ask::kLookup, subject, lookupRequest(path, {}, true));
  q->lends = true;
  pool_->settle(q, std::nullopt);
  if (q->state == Question::State::kUnsent) {
    out.error = q->startError;
    return out;
  }
  if (q->state != Question::State::kDone) {
    out.outcome = Outcome::kNoAnswer;
    return out;
  }
  const Frame& first = q->frames.front();
  if (first.header.error != 0 || first.payload.size() != 1 || first.payload[0] != 1) {
    pool_->giveBack(std::move(q->lent));
    out.error = first.header.error;
    out.outcome = first.header.error != 0 ? Outcome::kFailed : Outcome::kNotRegular;
    return out;
  }
  std::unique_ptr<HelperProcess> helper = std::move(q->lent);
  std::string block;
  for (;;) {
    FrameHeader header;
    const pid_t pid = helper->pid();
    try {
      header = receive(*helper, block, pool_->bound);
    } catch (const RunTimeError&) {
      pool_->unanswering(subject);
      pool_->letGo.emplace_back(pid, subject.mount);
      out.outcome = Outcome::kNoAnswer;
      return out;
    }
    if (header.error != 0) {
      pool_->giveBack(std::move(helper));
      out.error = header.error;
      return out;
    }
    if (header.length == 0) break;
    if (out.bytes.size() + block.size() > most) {
      out.outcome = Outcome::kTooLarge;
      return out;  // the helper, still sending, is let go of
    }
    out.bytes += block;
  }
  pool_->giveBack(std::move(helper));
  out.outcome = Outcome::kRead;
  return out;
}

}  // namespace spt::host
