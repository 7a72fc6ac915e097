// The host's drives: the drive map, where the working directory lies in it, and the drive and
// file questions the DOS services ask, each answered by a helper process within a bound.
// Shared by the host machine and the host file system (also under a simulated PC).
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"
#include "platform/host/drives/dos_names.h"
#include "platform/host/drives/drive_map.h"
#include "platform/host/drives/fs_query.h"
#include "platform/machine.h"
#include "platform/screen_layout.h"

namespace spt::host {

struct HostDriveOptions {
  /// The SPACETAB_DRIVES text; nullopt: the map comes from the mount table.
  std::optional<std::string> driveList;
  std::string mountTable = "/proc/self/mountinfo";
  /// nullopt: the process's working directory.
  std::optional<std::string> workingDirectory;
  /// How long one drive question may take before the drive counts as not ready (71).
  std::chrono::milliseconds queryBound{2000};
  /// Testing aid: drive letters whose questions never answer, as a hung mount would not.
  std::string stalledDrives;

  /// SPACETAB_DRIVES, and SPACETAB_TEST_STALL for stalledDrives.
  static HostDriveOptions fromEnvironment();
};

/// A file system's counts as DOS's four numbers: the cluster is the fragment size, split as
/// 512-byte sectors when it is a multiple of 512, else as one sector of that size.
DriveSpace driveSpaceFrom(const SpaceFigures& figures);

/// The marker that stands for the components left out of a shortened directory.
inline constexpr std::string_view kLeftOutMarker = "...";

/// A directory ("\"-separated, code page 437) in at most room characters. A longer one keeps
/// its first component, the marker and as many whole components of its tail as fit
/// ("home\...\src\report"); when that leaves no whole last component, the marker and the tail
/// alone ("...\src\report"); when even the last component does not fit, the marker and the
/// last characters ("...port").
std::string shortenedDirectory(std::string_view directory,
                               size_t room = layout::kShownDirectoryRoom);

class HostDrives {
 public:
  explicit HostDrives(HostDriveOptions options);

  const DriveMap& map() const { return map_; }
  /// Complaints about SPACETAB_DRIVES entries, one line each, for standard error.
  const std::vector<std::string>& messages() const { return messages_; }

  /// The drive holding the working directory most closely; when none does, the lowest drive of
  /// the map (C: when the map is empty).
  int currentDrive() const { return currentDrive_; }
  /// 0 is the current drive. nullopt for a letter without a drive; "" at a drive's top and for
  /// every drive but the current one; else the working directory below the current drive,
  /// components separated by "\" in code page 437, shortened to fit the screen.
  std::optional<std::string> currentDirectory(int drive) const;
  /// The same, never shortened: the real directory, for everything but the screen.
  std::optional<std::string> fullCurrentDirectory(int drive) const;
  /// 0 is the current drive. nullopt for a letter without a drive, or a directory that does not
  /// exist or is no directory. Raises 71 (no answer in time, no medium), 57 (read error).
  std::optional<DriveSpace> diskFree(int drive);
  /// 0 is the current drive. Error 3 for a letter without a drive (or a missing directory), 18
  /// when the file system has no label. Raises as diskFree.
  LabelAnswer volumeLabel(int drive);

  /// The working directory as the system has it ("" when it could not be read).
  const std::string& workingDirectory() const { return cwd_; }
  /// The mount table the automatic map was made from, read once; empty with a drive list.
  const std::vector<MountEntry>& mounts() const { return mounts_; }
  /// The figures and the label of the file system holding a host directory, as diskFree and
  /// volumeLabel ask them; letter (0 for none) picks the testing aid's stalled drives.
  std::optional<SpaceFigures> spaceOf(const std::string& dir, char letter);
  /// spaceOf asked in this process, for a directory reached only through file systems that
  /// cannot keep a question waiting (see FsQuery::spaceHere).
  std::optional<SpaceFigures> spaceHereOf(const std::string& dir, char letter);
  std::optional<std::string> labelOf(const std::string& dir, char letter);

  /// A path argument: whether it names an existing directory (or one on a file system that does
  /// not answer), and the drive whose directory holds it, 0 for none. Relative paths are taken
  /// from the working directory; names are compared, symbolic links not followed.
  struct PathDrive {
    bool directory = false;
    int drive = 0;
  };
  PathDrive driveHolding(std::string_view path);

  /// No drive question waits past the deadline (see FsQuery::setDeadline).
  void setDeadline(std::chrono::steady_clock::time_point deadline) { query_.setDeadline(deadline); }

  /// FileSystem's two questions with DOS names.
  bool canOpenForReading(std::string_view dosName);
  std::unique_ptr<ByteSource> openForReading(std::string_view dosName);

 private:
  int resolveDrive(int drive) const { return drive == 0 ? currentDrive_ : drive; }
  std::optional<LookupPlan> plan(std::string_view dosName) const;

  DriveMap map_;
  std::vector<MountEntry> mounts_;
  std::vector<std::string> messages_;
  std::string cwd_;
  WorkingPlace place_;
  int currentDrive_ = 3;
  FsQuery query_;
};

}  // namespace spt::host
