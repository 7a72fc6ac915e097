// The pool of file-system helpers and its scheduler. While the question waited for is slow, the
// ones expected after it go to another helper, so that every file system that hangs holds one
// helper and the run pays the bound about once.
#include "platform/host/drives/helper_pool.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>

#include "platform/host/shared/messages.h"

namespace spt::host {

using fs_protocol::Ask;
using Clock = std::chrono::steady_clock;

namespace {

// How long the end of the program waits for its helpers to end.
constexpr std::chrono::milliseconds kCollectLimit{100};

}  // namespace

FrameReader::Step FrameReader::read(HelperProcess& helper) {
  for (;;) {
    const size_t want = inPayload_ ? header_.length - got_ : sizeof header_ - got_;
    char* into = inPayload_ ? payload_.data() + got_ : reinterpret_cast<char*>(&header_) + got_;
    if (want > 0) {
      const long n = helper.readNow(into, want);
      if (n == 0) return Step::kNothing;
      if (n < 0) return Step::kEnded;
      got_ += size_t(n);
      if (size_t(n) < want) continue;
    }
    if (inPayload_) return Step::kFrame;
    got_ = 0;
    if (header_.error == fs_protocol::kProgress && header_.length == 0) return Step::kProgress;
    inPayload_ = true;
    payload_.assign(header_.length, '\0');
    if (header_.length == 0) return Step::kFrame;
    return Step::kHeader;
  }
}

Frame FrameReader::take() {
  Frame frame{header_, std::move(payload_)};
  clear();
  return frame;
}

void FrameReader::clear() {
  got_ = 0;
  inPayload_ = false;
  payload_.clear();
}

bool Question::complete() const {
  if (frames.empty()) return false;
  if (kind == Ask::kNamedPlace) return frames[0].header.error != 0 || frames.size() >= 2;
  return true;
}

HelperPool::HelperPool(std::chrono::milliseconds bound, std::optional<std::string> runtimeDirectory)
    : bound_(bound), held_(std::move(runtimeDirectory)) {}

HelperPool::~HelperPool() {
  // Every helper is told to go; close() has collected them.
  slots_.clear();
}

void HelperPool::close() {
  // The waiting helpers are told to go (they end at the closed socket), a busy one is killed,
  // and every helper let go of is collected now, so that its time counts as the program's and
  // nothing is left running after it; only one the kernel holds on a hung file system is left
  // behind. A stream still open keeps its own.
  for (Slot& slot : slots_)
    if (!slot.question) slot.helper->finish();
  slots_.clear();
  const std::vector<pid_t> held = HelperProcess::collectAll(kCollectLimit);
  // The ones this run let go of on a known mount, held there still, are recorded for the runs
  // after it.
  std::vector<std::pair<pid_t, uint64_t>> left;
  for (const auto& [pid, mount] : letGo_)
    if (mount != 0 && std::find(held.begin(), held.end(), pid) != held.end())
      left.emplace_back(pid, mount);
  held_.leave(left);
}

void HelperPool::setGate(int drive) {
  gateDrive_ = drive;
  gateOpen_ = false;
}

bool HelperPool::prepare() {
  if (idle() != nullptr) return true;
  const Result<Slot*> started = start();
  if (started) return true;
  noteStartFailure(started.error());
  return false;
}

// A file system is known not to answer: nothing more is asked of it in the run.
void HelperPool::unanswering(const Subject& subject) {
  if (subject.fileSystem != 0) unanswered_.insert(subject.fileSystem);
}

void HelperPool::letGoOf(const Subject& subject, pid_t helper) {
  unanswering(subject);
  letGo_.emplace_back(helper, subject.mount);
}

std::chrono::milliseconds HelperPool::slowAfter() const {
  return seenSlow_ ? kSlowAfterAHang : kSlowAfter;
}

size_t HelperPool::mostHelpers() const {
  return std::min(seenSlow_ ? kMostHelpersAfterAHang : kMostHelpers, ceiling_);
}

// The bound runs from the helper's last word: a file system is not ready only once one of its
// calls has gone unanswered that long.
Clock::time_point HelperPool::due(const Question& q) const {
  const auto d = std::max(q.askedAt, q.heardAt) + bound_;
  return deadline_ ? std::min(d, *deadline_) : d;
}

void HelperPool::giveBack(std::unique_ptr<HelperProcess> helper) {
  if (helper && helper->listening()) slots_.emplace_back(std::move(helper));
}

Result<HelperPool::Slot*> HelperPool::start() {
  auto helper = HelperProcess::start(fs_protocol::serveQuestions, {}, fs_protocol::kServeRoomBytes);
  if (!helper) return Failed{helper.error()};
  slots_.emplace_back(std::move(*helper));
  return &slots_.back();
}

void HelperPool::noteStartFailure(int error) {
  if (startError_ == 0) startError_ = error;
  deferMessage(failureMessage("cannot start the file-system helper", error));
}

bool HelperPool::inFlight(uint64_t fileSystem) const {
  return fileSystem != 0 && std::any_of(slots_.begin(), slots_.end(), [&](const Slot& s) {
           return s.question && s.question->subject.fileSystem == fileSystem;
         });
}

HelperPool::Slot* HelperPool::idle() {
  for (Slot& s : slots_)
    if (!s.question && s.helper->listening()) return &s;
  return nullptr;
}

// Sends q to the slot's helper; false when that helper has gone.
bool HelperPool::send(const Pending& q, Slot& slot) {
  if (!slot.helper->send(q->bytes.data(), q->bytes.size())) return false;
  q->state = Question::State::kAsked;
  q->askedAt = Clock::now();
  q->heardAt = q->askedAt;
  slot.question = q;
  slot.slow = false;
  slot.reader.clear();
  return true;
}

// Asks q if it can go now; false when nothing after it can go either (every helper busy).
bool HelperPool::consider(const Pending& q, bool awaited, Clock::time_point now) {
  if (q->state != Question::State::kWaiting) return true;
  const uint64_t fs = q->subject.fileSystem;
  if ((fs != 0 && unanswered_.contains(fs)) || (deadline_ && now >= *deadline_)) {
    q->state = Question::State::kLate;
    return true;
  }
  if (held_.held(q->subject.mount)) {
    // An earlier run's helper is still held there: another would only join it.
    q->state = Question::State::kLate;
    unanswering(q->subject);
    return true;
  }
  if (inFlight(fs)) return true;  // after the one of its file system
  if (q->gated && !gateOpen_) return true;
  for (int attempt = 0; attempt < 2; ++attempt) {
    Slot* slot = idle();
    if (slot == nullptr) {
      size_t busy = 0;
      bool fresh = false;
      for (const Slot& s : slots_) {
        if (!s.question) continue;
        ++busy;
        fresh = fresh || !s.slow;
      }
      // A helper that may still answer soon is waited for: only while every one is slow does
      // another start.
      if (fresh || (!awaited && busy >= mostHelpers())) return false;
      const Result<Slot*> started = start();
      if (!started) {
        // At a limit while helpers are out: this waits until one of them answers or is let go
        // of, and no more are started alongside them.
        if (busy > 0) {
          ceiling_ = ceiling_ == SIZE_MAX ? busy : std::max(ceiling_, busy);
          return false;
        }
        if (awaited) {
          q->state = Question::State::kUnsent;
          q->startError = started.error();
          noteStartFailure(started.error());
        }
        return false;
      }
      slot = *started;
    }
    if (send(q, *slot)) return true;
    drop(*slot);  // gone since its last answer (killed from outside): another
  }
  q->state = Question::State::kLate;
  return true;
}

void HelperPool::dispatch(const Pending& awaited) {
  const auto now = Clock::now();
  if (awaited && !consider(awaited, true, now)) return;
  for (const Pending& q : ahead_)
    if (!consider(q, false, now)) return;
}

void HelperPool::drop(Slot& slot) {
  for (auto it = slots_.begin(); it != slots_.end(); ++it) {
    if (&*it == &slot) {
      slots_.erase(it);
      return;
    }
  }
}

// Reads what the slot's helper has sent; true when the slot is to be dropped.
bool HelperPool::receive(Slot& slot) {
  Question& q = *slot.question;
  for (;;) {
    switch (slot.reader.read(*slot.helper)) {
      case FrameReader::Step::kNothing:
        return false;
      case FrameReader::Step::kEnded:
        q.state = Question::State::kLate;  // ended without an answer: none will come
        return true;
      case FrameReader::Step::kProgress:
        q.heardAt = Clock::now();
        continue;
      case FrameReader::Step::kHeader:
        continue;
      case FrameReader::Step::kFrame:
        break;
    }
    q.frames.push_back(slot.reader.take());
    if (!q.complete()) continue;
    q.state = Question::State::kDone;
    if (q.lends) {
      q.lent = std::move(slot.helper);
      return true;
    }
    slot.question.reset();
    return false;
  }
}

// A question that has gone unanswered for its bound: its helper is let go of, and nothing more
// is asked of its file system.
void HelperPool::late(Slot& slot) {
  Question& q = *slot.question;
  q.state = Question::State::kLate;
  letGoOf(q.subject, slot.helper->pid());
  slot.helper->abandon();
}

void HelperPool::settle(const Pending& q, std::optional<Clock::time_point> giveUp) {
  if (q->gated) gateOpen_ = true;  // the walk has come this far
  std::vector<pollfd> polled;
  std::vector<Slot*> polledSlots;
  for (;;) {
    // What the time has made late or slow, then whatever can be asked now.
    auto now = Clock::now();
    for (auto it = slots_.begin(); it != slots_.end();) {
      Slot& s = *it;
      if (s.question && now >= due(*s.question)) {
        late(s);
        it = slots_.erase(it);
        continue;
      }
      if (s.question && !s.slow && now >= s.question->askedAt + slowAfter()) {
        s.slow = true;
        seenSlow_ = true;
        if (gateDrive_ != 0 && s.question->subject.drive == gateDrive_) gateOpen_ = true;
      }
      ++it;
    }
    dispatch(q);
    if (q->settled()) return;
    now = Clock::now();
    if (giveUp && now >= *giveUp) return;
    Clock::time_point wake = giveUp.value_or(Clock::time_point::max());
    if (deadline_) wake = std::min(wake, *deadline_);
    polled.clear();
    polledSlots.clear();
    for (Slot& s : slots_) {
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
    const int ready = poll(polled.data(), polled.size(), int(std::clamp<int64_t>(left, 0, 60'000)));
    if (ready <= 0) continue;
    for (size_t i = 0; i < polled.size(); ++i) {
      if (polled[i].revents == 0) continue;
      Slot& s = *polledSlots[i];
      if (receive(s)) drop(s);
    }
  }
}

Pending HelperPool::take(Ask kind, const Subject& subject, std::string_view request) {
  for (auto it = ahead_.begin(); it != ahead_.end(); ++it) {
    const Question& q = **it;
    if (q.kind == kind && q.subject.drive == subject.drive && q.request == request) {
      Pending found = *it;
      ahead_.erase(it);
      return found;
    }
  }
  return nullptr;
}

LentHelper::Got LentHelper::next() {
  Got got;
  if (!helper_) return got;  // past its end
  auto deadline = Clock::now() + pool_->bound();
  for (;;) {
    switch (reader_.read(*helper_)) {
      case FrameReader::Step::kNothing: {
        const auto now = Clock::now();
        if (now < deadline) {
          const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
          pollfd p{helper_->fd(), POLLIN, 0};
          const int ready = poll(&p, 1, int(std::min<int64_t>(left.count(), 60'000)));
          if (ready >= 0 || errno == EINTR) continue;
        }
        [[fallthrough]];
      }
      case FrameReader::Step::kEnded:
        // No frame within the bound, or the helper ended without one: none will come.
        pool_->letGoOf(subject_, helper_->pid());
        helper_->abandon();
        helper_.reset();
        got.next = Next::kNoAnswer;
        return got;
      case FrameReader::Step::kProgress:
      case FrameReader::Step::kHeader:
        deadline = Clock::now() + pool_->bound();  // the helper's file system still answers
        continue;
      case FrameReader::Step::kFrame:
        break;
    }
    Frame frame = reader_.take();
    if (frame.header.error == 0 && frame.header.length > 0) {
      got.next = Next::kBlock;
      got.bytes = std::move(frame.payload);
      return got;
    }
    // The answer is complete: the helper waits for the next question.
    pool_->giveBack(std::move(helper_));
    got.next = frame.header.error != 0 ? Next::kError : Next::kEnd;
    got.error = frame.header.error;
    return got;
  }
}

}  // namespace spt::host
