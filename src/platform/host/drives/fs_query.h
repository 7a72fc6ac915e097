// The questions the program asks a file system (where a path leads and the space there, the
// volume label, whether a file can be read, the file's bytes), asked of a helper process and
// each answered within a bound. A file system that does not answer in time raises 71.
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
#include "platform/machine.h"

namespace spt::host {

/// The counts of a statfs answer. Allocates nothing: the helper uses it after fork.
inline fs_protocol::StatfsCounts countsOf(const struct statfs& fs) noexcept {
  return {uint64_t(fs.f_bavail),
          uint64_t(fs.f_blocks),
          uint64_t(fs.f_frsize != 0 ? fs.f_frsize : fs.f_bsize),
          uint64_t(fs.f_bfree),
          uint64_t(fs.f_files),
          uint64_t(fs.f_ffree)};
}

/// The counts in bytes, the one place the host's blocks become bytes. A file system that counts
/// no inodes (0 files) has none to report.
SpaceFigures spaceFigures(const fs_protocol::StatfsCounts& counts) noexcept;

/// Where a path leads, as the kernel resolves it, and the space of the file system there.
struct Place {
  std::string path;  ///< absolute, symbolic links followed and ".." resolved; "" when unknown
  bool directory = false;
  uint64_t mountId = 0;  ///< the mount that holds what the path names (mountinfo's first field)
  SpaceFigures space;
};

/// A place, or the errno that says why the path names none.
struct PlaceAnswer {
  std::optional<Place> place;
  int error = 0;
};

/// Where a path a user typed leads: nullopt place when no answer came within the bound, and
/// then whether the name itself was found (so that it leads into a file system that does not
/// answer) or its own lookup did not finish either.
struct NamedPlace {
  bool named = false;
  std::optional<PlaceAnswer> place;
};

/// A label as the host has it (UTF-8; "" for none) and the mount of the directory it was asked
/// through.
struct LabelFound {
  std::string label;
  uint64_t mountId = 0;
};

/// The DOS error number for a host errno met on a drive: 71 when the medium or server is not
/// there, 72 for a medium of the wrong kind, 57 for any other failure. 0 for the errors that only
/// mean "no such file or directory here" (ENOENT, ENOTDIR, EACCES, ...).
int16_t dosErrorFor(int hostErrno) noexcept;

/// For a drive's question: returns when err only means that there is no such file or
/// directory (the drive is then none); raises its DOS error otherwise, and names a resource
/// failure (no descriptor, no memory) on standard error too.
void raiseUnlessAbsent(int err);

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

  /// Where path leads (absolute, or relative to the working directory when it has no name),
  /// for drive's question (0 for none). Raises 71 when no answer comes within the bound; every
  /// other failure is the answer's error.
  PlaceAnswer place(int drive, const std::string& path);
  /// place for a path a user typed, never raising: a late answer is said in the result.
  NamedPlace namedPlace(const std::string& path);
  /// The same as place, asked in this process, for a directory whose path runs through file systems
  /// that cannot keep a question waiting (the caller knows the mounts): no symbolic link is
  /// followed, and a name with one goes to the helper. A drive the stall switch names still
  /// goes to a helper.
  PlaceAnswer placeHere(int drive, const std::string& dir);
  /// The label of the file system holding dir, drive's directory, as the host has it (UTF-8);
  /// nullopt when dir does not exist or is no directory. Raises as the DOS error of a failure.
  std::optional<LabelFound> label(int drive, const std::string& dir);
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
