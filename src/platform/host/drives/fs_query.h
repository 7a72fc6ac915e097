// The questions the program asks a file system (free space, volume label, whether a file can be
// read, the file's bytes), asked of a helper process and each answered within a bound. A file
// system that does not answer in time raises 71; a host error raises its DOS error number.
#pragma once

#include <sys/statfs.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/files.h"
#include "platform/host/drives/dos_names.h"
#include "platform/host/drives/fs_query_protocol.h"

namespace spt::host {

/// A file system's own counts, as statfs gives them: the space question's answer, sent as it
/// stands (a field added here travels with it).
struct SpaceFigures {
  uint64_t availableBlocks = 0;  ///< f_bavail: free for an ordinary user (df's Avail)
  uint64_t totalBlocks = 0;      ///< f_blocks
  uint64_t fragmentSize = 0;     ///< f_frsize: the unit of the counts
  uint64_t freeBlocks = 0;       ///< f_bfree: free for root, reserved blocks included
  uint64_t flags = 0;            ///< f_flags: the mount's ST_ flags (ST_RDONLY)
};

/// The counts of a statfs answer. Allocates nothing: the helper uses it after fork.
inline SpaceFigures spaceFiguresOf(const struct statfs& fs) noexcept {
  return {uint64_t(fs.f_bavail), uint64_t(fs.f_blocks),
          uint64_t(fs.f_frsize != 0 ? fs.f_frsize : fs.f_bsize), uint64_t(fs.f_bfree),
          uint64_t(fs.f_flags)};
}

/// The DOS error number for a host errno met on a drive: 71 when the medium or server is not
/// there, 72 for a medium of the wrong kind, 57 for any other failure. 0 for the errors that only
/// mean "no such file or directory here" (ENOENT, ENOTDIR, EACCES, ...).
int16_t dosErrorFor(int hostErrno) noexcept;

class HelperProcess;

class FsQuery {
 public:
  /// Testing aid: whether the questions about a drive (1 = A:; 0 for a name under no drive) go
  /// to a helper that never answers, as a hung mount would not.
  using StallSwitch = std::function<bool(int drive)>;

  /// bound: how long one question may take before its drive counts as not ready.
  explicit FsQuery(std::chrono::milliseconds bound, StallSwitch stalled = {});
  ~FsQuery();
  FsQuery(const FsQuery&) = delete;
  FsQuery& operator=(const FsQuery&) = delete;

  /// Starts the helper that answers the questions, if none is waiting; the first question does
  /// it otherwise. One helper answers every question until one of them is late: that helper is
  /// let go of and the next question starts another. Raises 71 when no process can be started.
  void prepare();

  /// From now on every answer is awaited until the deadline at the latest, and a question is not
  /// asked after it: both raise 71, as a late answer does.
  void setDeadline(std::chrono::steady_clock::time_point deadline) { deadline_ = deadline; }

  /// The counts of the file system holding dir, drive's directory; nullopt when dir does not
  /// exist or is no directory.
  std::optional<SpaceFigures> space(int drive, const std::string& dir);
  /// The same, asked in this process: only for a directory whose path runs through file
  /// systems that cannot keep a question waiting (the caller knows the mounts). A drive the
  /// stall switch names still goes to a helper.
  std::optional<SpaceFigures> spaceHere(int drive, const std::string& dir);
  /// The label of the file system holding dir, drive's directory, as the host has it (UTF-8);
  /// "" when it has none; nullopt when dir does not exist or is no directory.
  std::optional<std::string> label(int drive, const std::string& dir);
  /// Whether the plan leads to a regular file that opens for reading. Never opens anything else.
  bool canRead(const LookupPlan& plan);
  /// The file's bytes, read by the helper and passed on in blocks; nullptr when it cannot be
  /// opened. Reading raises 71 when a block does not come within the bound, 57 on a read error.
  std::unique_ptr<ByteSource> open(const LookupPlan& plan);

  struct Helpers;

 private:
  /// Sends a question to the waiting helper (a new one when none waits) and hands it over.
  std::unique_ptr<HelperProcess> ask(fs_protocol::Ask kind, int drive, std::string_view request);
  /// The one-frame answer; the helper waits for the next question again.
  fs_protocol::FrameHeader answer(std::unique_ptr<HelperProcess> helper, std::string& payload);

  /// When the answer to a question asked now is due: after the bound, or at the deadline.
  std::chrono::steady_clock::time_point answerDue() const;

  std::chrono::milliseconds bound_;
  std::optional<std::chrono::steady_clock::time_point> deadline_;
  StallSwitch stalled_;
  std::shared_ptr<Helpers> helpers_;
};

}  // namespace spt::host
