// The host's drives by directory, as --list, --json and --check ask them: the drive map and the
// mount table, each mount a row stands for, a directory's place, space and label, the rows'
// questions asked ahead. HostDrives is the one implementation; the catalog and the driver's
// asking of a listing's drives see the drives through this alone.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/host/drives/drive_map.h"
#include "platform/host/drives/fs_query.h"
#include "platform/host/drives/mount_ids.h"
#include "platform/result.h"

namespace spt::host {

class DirectoryDrives {
 public:
  virtual const DriveMap& map() const = 0;
  /// The map was made from the mount table (no SPACETAB_DRIVES).
  virtual bool automaticMap() const = 0;
  /// The working directory as the system has it ("" when it could not be read).
  virtual const std::string& workingDirectory() const = 0;
  /// The drive holding the working directory (see DosDrives::currentDrive).
  virtual int currentDrive() = 0;
  /// With the automatic map, the mount holding the working directory when its file system has
  /// no letter; nullopt when it has one, with a drive list, or when it did not answer.
  virtual const std::optional<MountEntry>& unletteredWorkingMount() = 0;
  /// The same, waiting for the helper's answer at most patience: when it has not come by then
  /// (or the working directory is not asked), the mount that holds it by name in the mount
  /// table.
  virtual std::optional<MountEntry> unletteredWorkingMount(std::chrono::milliseconds patience) = 0;

  /// The mount table: read at the start for the automatic map, at first use with a drive list.
  virtual const std::vector<MountEntry>& mounts() = 0;
  /// The mount table by mount point and by mount ID.
  virtual const MountIndex& mountIndex() = 0;
  /// The entry of a mount an answer names; the table is read again once in a run when its ID is
  /// not in it (a mount made since). Where both unique IDs are known, an entry whose number
  /// another mount has taken since is not it. nullopt for none.
  virtual std::optional<MountEntry> mountById(const MountKey& mount) = 0;
  /// Records that dir stands for mount in this run (a row of the listing named by the mount
  /// table); with the automatic map every drive's directory stands for its mount from the start.
  virtual void nameMount(const std::string& dir, const MountKey& mount) = 0;
  /// The mount dir was named for; nullopt when none was (a drive list's directory).
  virtual std::optional<MountKey> namedMount(const std::string& dir) const = 0;
  /// Whether an answer about dir came from the mount it was named for (true when none was): the
  /// one check of a mount's identity, as a mount may have gone or been replaced since the table
  /// was read.
  virtual bool isNamedMount(const std::string& dir, const MountKey& found) const = 0;

  /// Where a directory of the listing leads and its space, for drive letter (0 for none, which
  /// picks the testing aid's stalled drives); holding: the mount holding dir by name, as
  /// MountIndex::holdingVerdict finds it (nullptr for none), asked in this process when its
  /// askedHere says so (see FsQuery::placeHere). The errno, or failure::kNoAnswer when the
  /// helper does not answer in time.
  virtual Result<Place> placeOf(const std::string& dir, char letter,
                                const MountVerdict* holding) = 0;
  /// The label of the file system holding a host directory, as DosDrives::volumeLabel asks it;
  /// fails as placeOf.
  virtual Result<LabelFound> labelOf(const std::string& dir, char letter) = 0;
  /// The listing's questions about to be asked (placeOf unless asked here, then labelOf when
  /// withLabel), in their order, so that they are asked ahead while one is slow; holding as for
  /// placeOf.
  virtual void expectRow(const std::string& dir, char letter, const MountVerdict* holding,
                         bool withLabel) = 0;
  /// No drive question waits past the deadline (see FsQuery::setDeadline).
  virtual void setDeadline(std::chrono::steady_clock::time_point deadline) = 0;

 protected:
  ~DirectoryDrives() = default;
};

}  // namespace spt::host
