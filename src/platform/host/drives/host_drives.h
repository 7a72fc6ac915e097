// The host's drives: the owner of the drive map, the mount table, the working directory and the
// helpers that ask the file systems, each question answered within a bound. Its three audiences
// each see it through their own interface: the screen's DOS services by drive number
// (DosDrives), the listings and the check by directory (DirectoryDrives), files and paths
// (HostPaths). Shared by the host machine, the host file system (also under a simulated PC) and
// the listing.
#pragma once

#include <array>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/host/drives/directory_drives.h"
#include "platform/host/drives/dos_drives.h"
#include "platform/host/drives/dos_names.h"
#include "platform/host/drives/drive_map.h"
#include "platform/host/drives/fs_query.h"
#include "platform/host/drives/host_paths.h"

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

class HostDrives final : public DosDrives, public DirectoryDrives, public HostPaths {
 public:
  explicit HostDrives(HostDriveOptions options);

  /// Complaints about SPACETAB_DRIVES entries, one line each, for standard error.
  const std::vector<std::string>& messages() const { return messages_; }
  /// With the automatic map, why the mount table could not be read (its message for standard
  /// error); nullopt when it was. The map then has no drive at all.
  const std::optional<std::string>& mountTableFailure() const { return mountTableFailure_; }
  /// The errno that kept the helper from starting for some question (said on standard error);
  /// 0 when none was refused.
  int helperStartFailure() const { return query_.startFailure(); }

  // By drive number (DosDrives); currentDrive serves DirectoryDrives too.
  int currentDrive() override;
  std::optional<std::string> currentDirectory(int drive) override;
  std::optional<std::string> fullCurrentDirectory(int drive) override;
  std::optional<SpaceFigures> diskFree(int drive) override;
  DosAnswer<std::string> volumeLabel(int drive) override;
  void expectWalk(const std::vector<int>& drives, size_t certain) override;

  // By directory (DirectoryDrives).
  const DriveMap& map() const override { return map_; }
  bool automaticMap() const override { return automaticMap_; }
  const std::string& workingDirectory() const override { return cwd_; }
  const std::optional<MountEntry>& unletteredWorkingMount() override;
  std::optional<MountEntry> unletteredWorkingMount(std::chrono::milliseconds patience) override;
  const std::vector<MountEntry>& mounts() override;
  const MountIndex& mountIndex() override;
  std::optional<MountEntry> mountById(const MountKey& mount) override;
  void nameMount(const std::string& dir, const MountKey& mount) override { named_[dir] = mount; }
  std::optional<MountKey> namedMount(const std::string& dir) const override;
  bool isNamedMount(const std::string& dir, const MountKey& found) const override;
  Result<Place> placeOf(const std::string& dir, char letter, const MountVerdict* holding) override;
  Result<LabelFound> labelOf(const std::string& dir, char letter) override;
  void expectRow(const std::string& dir, char letter, const MountVerdict* holding,
                 bool withLabel) override;
  void setDeadline(std::chrono::steady_clock::time_point deadline) override {
    query_.setDeadline(deadline);
  }

  // Files and paths (HostPaths).
  Result<std::string> readFile(const std::string& path, size_t most) override;
  Text readText(const std::string& path, size_t most) override;
  PathDrive locate(std::string_view path) override;
  void expectPaths(const std::vector<std::string>& paths) override;
  bool canOpenForReading(std::string_view dosName) override;
  std::unique_ptr<ByteSource> openForReading(std::string_view dosName) override;

 private:
  /// mountById of a mount known by its number alone.
  std::optional<MountEntry> mountById(uint64_t mountId);
  int resolveDrive(int drive) { return drive == 0 ? currentDrive() : drive; }
  std::optional<LookupPlan> plan(std::string_view dosName);
  /// Whom a question about drive (1 = A:) or about a path under no drive concerns: its file
  /// system as far as the map and the mount table tell, before any question.
  Subject subject(int drive);
  /// holding: the mount holding path by name where the caller has found it already (nullptr for
  /// none); looked up when nullopt.
  Subject subjectOfPath(const std::string& path,
                        std::optional<const MountEntry*> holding = std::nullopt);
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
