// The helpers that answer the file-system questions, and their scheduler: questions sent to
// idle helpers, the ones expected ahead sent to another helper while the one waited for is slow,
// one question at a time per file system, a late helper let go of and its file system not asked
// again in the run. A helper itself is helper_process.h; what the questions mean is fs_query.h.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/host/drives/fs_query_protocol.h"
#include "platform/host/drives/held_helpers.h"
#include "platform/host/drives/helper_process.h"

namespace spt::host {

/// Whom a question concerns.
struct Subject {
  int drive = 0;  ///< 1 = A:; 0 for none. The testing aid stalls the drives it names.
  /// The file system the question goes to, as the caller knows it; 0 when it is not known.
  /// Questions about one file system are never asked at once, and once one of them has gone
  /// unanswered within the bound, the others are not asked in the run: they raise 71 at once.
  uint64_t fileSystem = 0;
  /// The unique ID of the mount the question goes to (mount_ids.h), 0 when it is not known:
  /// one with a helper that an earlier run left behind still held on it is not asked (71 at
  /// once), and a helper let go of on it is recorded when the run leaves it behind.
  uint64_t mount = 0;
};

struct Frame {
  fs_protocol::FrameHeader header;
  std::string payload;
};

/// One helper's frames as they come, piece by piece, never waiting.
class FrameReader {
 public:
  enum class Step {
    kNothing,   ///< no more bytes there now
    kProgress,  ///< a report of progress: the helper's file system still answers
    kHeader,    ///< a frame's header, its payload still to come
    kFrame,     ///< a whole frame, in frame()
    kEnded,     ///< the helper ended (it is let go of)
  };
  /// Reads what is there, up to the next step.
  Step read(HelperProcess& helper);
  /// The frame read, at kFrame; taken, the reader starts the next.
  Frame take();
  void clear();

 private:
  fs_protocol::FrameHeader header_{};
  size_t got_ = 0;  ///< bytes of the header, then of the payload, read so far
  bool inPayload_ = false;
  std::string payload_;
};

/// A question sent, or to be sent, to a helper, and its answer's frames.
struct Question {
  using Clock = std::chrono::steady_clock;
  fs_protocol::Ask kind;  ///< as the caller asked it (the stall switch may send kStall instead)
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

  bool complete() const;
  bool settled() const {
    return state == State::kDone || state == State::kLate || state == State::kUnsent;
  }
};

using Pending = std::shared_ptr<Question>;

// The helpers, the questions expected ahead, and what the run has learnt of its file systems.
// Shared with open streams, which give their helpers back.
class HelperPool {
 public:
  using Clock = std::chrono::steady_clock;
  /// How long a question may go unanswered before the questions after it go to another helper.
  static constexpr std::chrono::milliseconds kSlowAfter{50};
  /// The same once a question of the run has been that slow: file systems that hang seldom come
  /// alone (a dead server's mounts), and each one then costs this wait rather than kSlowAfter
  /// before the next goes ahead. A drive that answers within it never waits for another helper.
  static constexpr std::chrono::milliseconds kSlowAfterAHang{5};
  /// Helpers with a question in flight at most, but for the one question being waited for.
  static constexpr size_t kMostHelpers = 64;
  /// The same once a question of the run has been slow: two hundred file systems that hang
  /// then cost at most twice the bound (each helper maps 192 KiB). Fewer where the limits on
  /// processes or memory refuse one first: then as many as were started.
  static constexpr size_t kMostHelpersAfterAHang = 256;

  /// bound: how long one question may take before its file system counts as not ready.
  /// runtimeDirectory: where the helpers left behind are recorded (see HeldHelpers).
  HelperPool(std::chrono::milliseconds bound, std::optional<std::string> runtimeDirectory);
  ~HelperPool();
  HelperPool(const HelperPool&) = delete;
  HelperPool& operator=(const HelperPool&) = delete;

  std::chrono::milliseconds bound() const { return bound_; }
  void setDeadline(Clock::time_point deadline) { deadline_ = deadline; }
  void setGate(int drive);

  /// Starts a helper, if none is waiting; false, with the failure noted, when none can start.
  bool prepare();
  /// A question the run is about to ask, in the order it will.
  void expect(Pending q) { ahead_.push_back(std::move(q)); }
  /// The question expected ahead that this one is, taken out of the list; nullptr for none.
  Pending take(fs_protocol::Ask kind, const Subject& subject, std::string_view request);
  /// Sends q, and the ones expected ahead, as far as helpers can take them now.
  void dispatch(const Pending& awaited);
  /// Runs the helpers until q is settled, or giveUp has passed.
  void settle(const Pending& q, std::optional<Clock::time_point> giveUp);

  /// A helper lent to a stream, back for the next question when it still listens.
  void giveBack(std::unique_ptr<HelperProcess> helper);
  /// A lent helper did not answer within the bound: nothing more is asked of its file system in
  /// the run, and the helper is recorded when the run leaves it behind.
  void letGoOf(const Subject& subject, pid_t helper);
  int startError() const { return startError_; }
  bool recordsHelpers() const { return held_.kept(); }

  /// The end of the run: the waiting helpers told to go, a busy one killed, every helper let go
  /// of collected, and the ones still held on a known mount recorded for the runs after it.
  void close();

 private:
  // A helper and the question it is answering, with the frame that is coming in.
  struct Slot {
    explicit Slot(std::unique_ptr<HelperProcess> process) : helper(std::move(process)) {}
    std::unique_ptr<HelperProcess> helper;
    Pending question;   ///< nullptr while it waits for one
    bool slow = false;  ///< its question has taken longer than slowAfter()
    FrameReader reader;
  };

  void unanswering(const Subject& subject);
  std::chrono::milliseconds slowAfter() const;
  size_t mostHelpers() const;
  Clock::time_point due(const Question& q) const;
  Result<Slot*> start();
  void noteStartFailure(int error);
  bool inFlight(uint64_t fileSystem) const;
  Slot* idle();
  bool send(const Pending& q, Slot& slot);
  bool consider(const Pending& q, bool awaited, Clock::time_point now);
  void drop(Slot& slot);
  bool receive(Slot& slot);
  void late(Slot& slot);

  std::chrono::milliseconds bound_;
  std::optional<Clock::time_point> deadline_;
  std::list<Slot> slots_;
  std::vector<Pending> ahead_;
  std::set<uint64_t> unanswered_;  ///< file systems with a question that went unanswered
  int gateDrive_ = 0;
  bool gateOpen_ = false;
  int startError_ = 0;
  bool seenSlow_ = false;  ///< a question of the run has been slow
  /// Helpers in flight when one more could not be started (a limit on processes or memory).
  size_t ceiling_ = SIZE_MAX;

  HeldHelpers held_;
  /// Helpers let go of with a question unanswered, and the mount each was asked about.
  std::vector<std::pair<pid_t, uint64_t>> letGo_;
};

/// A helper lent to one question's stream of frames (a file's blocks, ended by an empty frame),
/// each awaited within the pool's bound, which each report of progress starts again.
class LentHelper {
 public:
  LentHelper(std::unique_ptr<HelperProcess> helper, std::shared_ptr<HelperPool> pool,
             Subject subject)
      : helper_(std::move(helper)), pool_(std::move(pool)), subject_(subject) {}

  enum class Next {
    kBlock,     ///< a block of the stream
    kEnd,       ///< the end frame: the helper is given back
    kError,     ///< a failure, with the helper's errno: the helper is given back
    kNoAnswer,  ///< nothing within the bound: the helper is let go of, its file system not
                ///< asked again
  };
  struct Got {
    Next next = Next::kEnd;
    int error = 0;      ///< kError
    std::string bytes;  ///< kBlock
  };
  Got next();
  /// Whether the stream has come to its end (or to a failure); a helper dropped before then is
  /// killed when the lent helper goes.
  bool ended() const { return !helper_; }

 private:
  std::unique_ptr<HelperProcess> helper_;
  std::shared_ptr<HelperPool> pool_;
  Subject subject_;
  FrameReader reader_;
};

}  // namespace spt::host
