// The host's drives: the drive map, where the working directory and a path argument lie in it,
// and the drive and file questions the DOS services ask, each answered by a helper process
// within a bound. Shared by the host machine, the host file system (also under a simulated PC)
// and the listing.
#pragma once

#include <array>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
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
  /// With the automatic map, whether its file system is asked (at the start, answered when
  /// wanted); false for a run that has no use for the current drive: the mount that holds
  /// the working directory by name in the mount table stands for it.
  bool askWorkingDirectory = true;
  /// How long one drive question may take before the drive counts as not ready (71).
  std::chrono::milliseconds queryBound{2000};
  /// Testing aid: drive letters whose questions never answer, as a hung mount would not.
  std::string stalledDrives;
  /// Where the helpers a run leaves behind are recorded ($XDG_RUNTIME_DIR; see HeldHelpers).
  std::optional<std::string> runtimeDirectory;

  /// SPACETAB_DRIVES, SPACETAB_TEST_STALL for stalledDrives, XDG_RUNTIME_DIR.
  static HostDriveOptions fromEnvironment();
};

/// The marker that stands for the components left out of a shortened directory.
inline constexpr std::string_view kLeftOutMarker = "...";

/// A directory ("\"-separated, code page 437) in at most room characters. A longer one keeps
/// its first component, the marker and as many whole components of its tail as fit
/// ("home\...\src\report"); when that leaves no whole last component, the marker and the tail
/// alone ("...\src\report"); when even the last component does not fit, the marker and the
/// last characters ("...port").
std::string shortenedDirectory(std::string_view directory,
                               size_t room = layout::kShownDirectoryRoom);

/// Where a path argument leads: to a drive, to a file system without a letter, to nothing, or
/// into a file system that does not answer.
struct PathDrive {
  enum class Kind { kMissing, kNoAnswer, kDrive, kUnlettered };
  Kind kind = Kind::kMissing;
  int error = 0;  ///< kMissing: the errno that says why
  /// kNoAnswer: the name itself was found, and what it leads to did not answer; false when even
  /// the name's own lookup did not finish.
  bool named = false;
  int drive = 0;  ///< kDrive: 1 = A:
  /// kDrive and kUnlettered: the mount that holds what the path names (with a drive list, one
  /// the mount table does not show is described by the resolved path alone).
  MountEntry mount;
  Place place;  ///< kDrive and kUnlettered: the resolved path and the space there
};

class HostDrives {
 public:
  explicit HostDrives(HostDriveOptions options);

  const DriveMap& map() const { return map_; }
  /// The map was made from the mount table (no SPACETAB_DRIVES).
  bool automaticMap() const { return automaticMap_; }
  /// Complaints about SPACETAB_DRIVES entries, one line each, for standard error.
  const std::vector<std::string>& messages() const { return messages_; }
  /// With the automatic map, why the mount table could not be read (its message for standard
  /// error); nullopt when it was. The map then has no drive at all.
  const std::optional<std::string>& mountTableFailure() const { return mountTableFailure_; }

  /// The drive holding the working directory: with the automatic map the drive of its file
  /// system; with a drive list (or when that file system has no letter or does not answer) the
  /// drive whose directory holds it most closely by name; when none does, the lowest drive of
  /// the map (C: when the map is empty). With the automatic map the first call waits for the
  /// helper's answer about the working directory, asked at the start.
  int currentDrive();
  /// With the automatic map, the mount holding the working directory when its file system has
  /// no letter; nullopt when it has one, with a drive list, or when it did not answer.
  const std::optional<MountEntry>& unletteredWorkingMount();
  /// The same, waiting for the helper's answer at most patience: when it has not come by then
  /// (or the working directory is not asked), the mount that holds it by name in the mount
  /// table.
  std::optional<MountEntry> unletteredWorkingMount(std::chrono::milliseconds patience);
  /// 0 is the current drive. nullopt for a letter without a drive; "" at a drive's top and for
  /// every drive but the current one; else the working directory below the current drive,
  /// components separated by "\" in code page 437, shortened to fit the screen.
  std::optional<std::string> currentDirectory(int drive);
  /// The same, never shortened: the real directory, for everything but the screen.
  std::optional<std::string> fullCurrentDirectory(int drive);
  /// 0 is the current drive. nullopt for a letter without a drive, a directory that does not
  /// exist or is no directory, and a mount of the automatic map that has gone (unmounted, or
  /// hidden by a later mount, since the table was read). Raises 71 (no answer in time, no
  /// medium), 57 (read error).
  std::optional<SpaceFigures> diskFree(int drive);
  /// 0 is the current drive. Error 3 for a letter without a drive (or a missing directory, or
  /// a mount that has gone), 18 when the file system has no label. Raises as diskFree.
  DosAnswer<std::string> volumeLabel(int drive);

  /// The working directory as the system has it ("" when it could not be read).
  const std::string& workingDirectory() const { return cwd_; }
  /// The mount table: read at the start for the automatic map, at first use with a drive list.
  const std::vector<MountEntry>& mounts();
  /// The mount table by mount point and by mount ID.
  const MountIndex& mountIndex();
  /// The entry of a mount ID; the table is read again once in a run when the ID is not in it
  /// (a mount made since). nullopt for none.
  std::optional<MountEntry> mountById(uint64_t mountId);
  /// The same for a mount an answer names: where both unique IDs are known, an entry whose
  /// number another mount has taken since is not it.
  std::optional<MountEntry> mountById(const MountKey& mount);
  /// Records that dir stands for mount in this run (a row of the listing named by the mount
  /// table); with the automatic map every drive's directory stands for its mount from the start.
  void nameMount(const std::string& dir, const MountKey& mount) { named_[dir] = mount; }
  /// The mount dir was named for; nullopt when none was (a drive list's directory).
  std::optional<MountKey> namedMount(const std::string& dir) const;
  /// Whether an answer about dir came from the mount it was named for (true when none was): the
  /// one check of a mount's identity, as a mount may have gone or been replaced since the table
  /// was read.
  bool isNamedMount(const std::string& dir, const MountKey& found) const;

  /// Where a directory of the listing leads and its space, for drive letter (0 for none, which
  /// picks the testing aid's stalled drives); here: asked in this process (see
  /// FsQuery::placeHere). The errno, or failure::kNoAnswer when the helper does not answer in
  /// time.
  Result<Place> placeOf(const std::string& dir, char letter, bool here);
  /// The label of the file system holding a host directory, as volumeLabel asks it; fails as
  /// placeOf.
  Result<LabelFound> labelOf(const std::string& dir, char letter);
  /// The listing's questions about to be asked (placeOf unless here, then labelOf when
  /// withLabel), in their order, so that they are asked ahead while one is slow.
  void expectRow(const std::string& dir, char letter, bool here, bool withLabel);

  /// The drives a walk is about to ask (label, then free space), in its order: asked ahead while
  /// one is slow. Those from certain on only once the one before them is slow or does not
  /// answer (a walk goes past its last drive only then).
  void expectWalk(const std::vector<int>& drives, size_t certain);

  /// The bytes of the regular file at path (relative ones from the working directory), at
  /// most most of them, read by the helper within the bound; fails as FsQuery::readFile.
  Result<std::string> readFile(const std::string& path, size_t most);
  /// readFile's bytes as a text, or why there are none: "not a regular file", "larger than N
  /// bytes", "its file system does not answer", or the system's message.
  struct Text {
    std::optional<std::string> text;
    std::string reason;
  };
  Text readText(const std::string& path, size_t most);

  /// The errno that kept the helper from starting for some question (said on standard error);
  /// 0 when none was refused.
  int helperStartFailure() const { return query_.startFailure(); }

  /// A path argument (relative ones from the working directory), answered by the file system
  /// the kernel uses for it: with the automatic map the drive of the mount holding the final
  /// object; with a drive list the drive whose directory, resolved the same way, holds the
  /// resolved path on the same file system, most closely (on a tie the lower letter).
  PathDrive locate(std::string_view path);
  /// The paths about to be located, in their order: asked ahead while one is slow, so that
  /// several paths into file systems that do not answer cost about one bound.
  void expectPaths(const std::vector<std::string>& paths);

  /// No drive question waits past the deadline (see FsQuery::setDeadline).
  void setDeadline(std::chrono::steady_clock::time_point deadline) { query_.setDeadline(deadline); }

  /// FileSystem's two questions with DOS names.
  bool canOpenForReading(std::string_view dosName);
  std::unique_ptr<ByteSource> openForReading(std::string_view dosName);

 private:
  int resolveDrive(int drive) { return drive == 0 ? currentDrive() : drive; }
  std::optional<LookupPlan> plan(std::string_view dosName);
  /// Whom a question about drive (1 = A:) or about a path under no drive concerns: its file
  /// system as far as the map and the mount table tell, before any question.
  Subject subject(int drive);
  Subject subjectOfPath(const std::string& path);
  Subject subject(const LookupPlan& plan);
  /// What a path question's answer says (see locate).
  PathDrive located(const NamedPlace& named, const std::string& asked);
  /// A relative path as the helper, which works from "/", is asked it.
  std::string asAsked(std::string_view path) const;
  /// Waits for the answer about the working directory asked at the start, and takes it in.
  void settleWorkingDirectory();
  /// With the automatic map: the drive whose mount shows the file system of device; 0 for none.
  int driveOfDevice(uint64_t device) const;
  /// Whether the two mounts show one file system.
  bool sameFileSystem(uint64_t mountA, uint64_t mountB);
  /// The drive list's directories as the kernel resolves them, asked once.
  struct Resolved {
    int drive = 0;
    Place place;
  };
  const std::vector<Resolved>& resolvedDrives();
  void placeWorkingDirectory(const NamedPlace& answer);

  HostDriveOptions options_;
  bool automaticMap_;
  DriveMap map_;
  std::vector<MountEntry> mounts_;
  std::unique_ptr<MountIndex> index_;
  bool mountsRead_ = false;
  bool mountsReadAgain_ = false;
  /// With the automatic map: the device of each letter's mount, and its unique ID (0 unknown).
  std::array<std::optional<uint64_t>, kDriveLetters> devices_;
  std::array<uint64_t, kDriveLetters> uniqueIds_{};
  /// The directories that stand for a mount in this run, and that mount (see nameMount).
  std::unordered_map<std::string, MountKey> named_;
  std::optional<std::vector<Resolved>> resolved_;
  std::vector<std::string> messages_;
  std::optional<std::string> mountTableFailure_;
  std::string cwd_;
  FsQuery::Pending cwdQuestion_;  ///< until its answer has been taken in
  bool cwdAnswers_ = true;
  std::optional<MountEntry> workingMount_;
  WorkingPlace place_;
  int currentDrive_ = 3;
  FsQuery query_;
};

}  // namespace spt::host
