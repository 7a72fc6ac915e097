// The questions the program asks a file system (where a path leads and the space there, the
// volume label, whether a file can be read, the file's bytes), asked of helper processes and
// each answered within a bound. Each answer is a Result: the value, or the helper's errno, or
// failure::kNoAnswer for a file system that does not answer in time, which is not asked again
// in the run; the questions the run is about to ask are asked ahead, of another helper, while
// one waits on a file system that is slow to answer, so that many that hang cost the bound
// about once (the pool that does it is helper_pool.h). The DOS errors are made of these codes
// where a DOS operation answers (host_drives.cpp, host_catalog.cpp).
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
#include "platform/host/drives/dos_errors.h"
#include "platform/host/drives/dos_names.h"
#include "platform/host/drives/fs_query_protocol.h"
#include "platform/host/drives/helper_pool.h"
#include "platform/host/drives/mount_ids.h"
#include "platform/host/shared/failure_codes.h"
#include "platform/machine.h"
#include "platform/result.h"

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
  uint64_t uniqueMountId = 0;  ///< the same mount's unique ID; 0 where the kernel has none
  SpaceFigures space;

  MountKey mount() const { return {mountId, uniqueMountId}; }
};

/// Where a path a user typed leads: nullopt place when no answer came within the bound, and
/// then whether the name itself was found (so that it leads into a file system that does not
/// answer) or its own lookup did not finish either; else the place or the errno that says why
/// the path names none.
struct NamedPlace {
  bool named = false;
  std::optional<Result<Place>> place;
};

/// A label as the host has it (UTF-8; "" for none) and the mount of the directory it was asked
/// through.
struct LabelFound {
  std::string label;
  MountKey mount;
};

class FsQuery {
 public:
  /// Testing aid: whether the questions about a drive (1 = A:; 0 for a name under no drive) go
  /// to a helper that never answers, as a hung mount would not.
  using StallSwitch = std::function<bool(int drive)>;
  /// How long a question may go unanswered before the questions after it go to another helper
  /// (see HelperPool).
  static constexpr std::chrono::milliseconds kSlowAfter = HelperPool::kSlowAfter;
  /// A question the run is about to ask, or one asked now whose answer is awaited later.
  using Pending = host::Pending;

  /// bound: how long one question may take before its drive counts as not ready.
  /// runtimeDirectory: where the helpers left behind are recorded (see HeldHelpers); nullopt
  /// for no record.
  explicit FsQuery(std::chrono::milliseconds bound, StallSwitch stalled = {},
                   std::optional<std::string> runtimeDirectory = std::nullopt);
  ~FsQuery();
  FsQuery(const FsQuery&) = delete;
  FsQuery& operator=(const FsQuery&) = delete;

  /// Starts a helper, if none is waiting; the first question does it otherwise. One helper
  /// answers every question while they come in time. false when no process can be started
  /// (said on standard error).
  bool prepare();

  /// From now on every answer is awaited until the deadline at the latest, and a question is not
  /// asked after it: both are kNoAnswer, as a late answer is.
  void setDeadline(std::chrono::steady_clock::time_point deadline);

  /// A question the run is about to ask (place or label, with the same arguments), in the order
  /// it will: while the question being waited for is slow, the next ones are asked of another
  /// helper. gated ones are asked ahead only once a question about the gate's drive has been
  /// slow, or one of them is asked: those a walk reaches only when that drive does not answer.
  void expectPlace(Subject subject, const std::string& path, bool gated = false);
  void expectPlaceWithPath(Subject subject, const std::string& path);
  void expectLabel(Subject subject, const std::string& dir, bool gated = false);
  /// namedPlace's question, expected likewise (the paths of a command line).
  void expectNamedPlace(Subject subject, const std::string& path);
  void setGate(int drive);

  /// Where path leads (absolute, or relative to the working directory when it has no name),
  /// without the name it resolves to (Place::path ""). The errno that says why it names
  /// nothing; kNoAnswer when no answer came within the bound.
  Result<Place> place(Subject subject, const std::string& path);
  /// place with the resolved name, for what a path a user typed is matched against.
  Result<Place> placeWithPath(Subject subject, const std::string& path);
  /// place for a path a user typed, telling a name found from one not found when no answer comes.
  NamedPlace namedPlace(Subject subject, const std::string& path);
  /// The same, asked now and awaited by namedPlace(pending, ...).
  Pending startNamedPlace(Subject subject, const std::string& path);
  /// pending's answer; nullopt when it has not come by giveUp (it may come later).
  std::optional<NamedPlace> namedPlace(
      const Pending& pending,
      std::optional<std::chrono::steady_clock::time_point> giveUp = std::nullopt);
  /// The same as place, asked in this process, for a directory whose path runs through file
  /// systems that cannot keep a question waiting (the caller knows the mounts): no symbolic link
  /// is followed, and a name with one, or too long to be taken in one piece, goes to the helper.
  /// A drive the stall switch names still goes to a helper. expected: the mount the table says
  /// holds dir ({0, 0} for none), which spares a question when it is the one found.
  Result<Place> placeHere(Subject subject, const std::string& dir, MountKey expected = {});
  /// The label of the file system holding dir, drive's directory, as the host has it (UTF-8);
  /// the errno (an absence when dir does not exist or is no directory), or kNoAnswer.
  Result<LabelFound> label(Subject subject, const std::string& dir);
  /// Whether the plan leads to a regular file that opens for reading (false for one that is
  /// something else, which is never opened); the errno of the lookup, or kNoAnswer.
  Result<bool> canRead(Subject subject, const LookupPlan& plan);
  /// The file's bytes, read by the helper and passed on in blocks; kNotRegular for what is no
  /// regular file, the errno of the lookup, or kNoAnswer. Reading raises 71 when a block does
  /// not come within the bound, 57 on a read error: a ByteSource is DOS's read.
  Result<std::unique_ptr<ByteSource>> open(Subject subject, const LookupPlan& plan);
  /// The bytes of the regular file at path (as place takes it), at most most of them, all read
  /// by the helper within the bound; never opens anything but a regular file. kNotRegular,
  /// kTooLarge (the helper let go of at once), kNoAnswer, or the errno of the lookup or the read.
  Result<std::string> readFile(Subject subject, const std::string& path, size_t most);

  /// The errno that kept a helper from starting for a question of this run (said once on
  /// standard error); 0 when every question found one.
  int startFailure() const;
  /// Whether the helpers left behind are recorded (Subject::mount then counts).
  bool recordsHelpers() const;

 private:
  /// The question, the one expected ahead when it is one, else a new one.
  Pending question(fs_protocol::Ask kind, Subject subject, std::string_view request);
  /// Waits for the one-frame answer of a question; kNoAnswer when none came.
  Result<Frame> answer(const Pending& asked);
  void expect(fs_protocol::Ask kind, Subject subject, std::string_view request, bool gated);
  /// A stream's lookup asked and its first frame awaited (see Opening).
  struct Opening;
  Opening openStream(Subject subject, std::string request);

  StallSwitch stalled_;
  std::shared_ptr<HelperPool> pool_;
};

}  // namespace spt::host
