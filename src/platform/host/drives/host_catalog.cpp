// The host's drives as a catalog: names from the map and the mount table, figures from the
// helper.
#include "platform/host/drives/host_catalog.h"

#include <sys/statvfs.h>

#include "platform/host/drives/drive_map.h"
#include "platform/host/drives/host_drives.h"
#include "platform/run_time_error.h"

namespace spt::host {

HostCatalog::HostCatalog(HostDrives& drives, std::vector<MountEntry> mounts, bool automaticMap)
    : drives_(drives), mounts_(std::move(mounts)), index_(mounts_), automaticMap_(automaticMap) {}

namespace {

// Kept in memory: statfs answers from the kernel's own counts and never waits.
bool inMemory(const MountEntry& mount) {
  return mount.fsType == "tmpfs" || mount.fsType == "ramfs";
}

}  // namespace

bool HostCatalog::answersAtOnce(const std::string& dir) const {
  const MountEntry* mount = index_.holding(dir);
  if (mount == nullptr || !inMemory(*mount)) return false;
  // The path walk passes the mounts holding each mount point on the way up: memory ones, or
  // the root file system on a local device, which the program itself was started from.
  for (std::string target = normalizeDirectory(mount->target); target != "/";) {
    mount = index_.holding(parentDirectory(target));
    if (mount == nullptr) return false;
    target = normalizeDirectory(mount->target);
    if (!inMemory(*mount) && !(target == "/" && mount->source.starts_with("/dev/"))) return false;
  }
  return true;
}

CatalogDrive HostCatalog::described(char letter, const std::string& dir) const {
  CatalogDrive drive{letter, dir, ""};
  if (const MountEntry* mount = index_.holding(dir)) {
    drive.type = mount->fsType;
    // Labels live on block devices; asking anything else would only cost a question.
    drive.mayHaveLabel = mount->source.starts_with("/dev/");
  }
  return drive;
}

std::vector<CatalogDrive> HostCatalog::drives() {
  std::vector<CatalogDrive> out;
  const DriveMap& map = drives_.map();
  for (const int drive : map.drives())
    out.push_back(described(char('A' + drive - 1), *map.directory(drive)));
  if (automaticMap_) {
    for (const std::string& dir : unletteredFileSystems(mounts_, map))
      out.push_back(described(0, dir));
  }
  return out;
}

CatalogFigures HostCatalog::figures(const CatalogDrive& drive) {
  CatalogFigures out;
  try {
    const std::optional<SpaceFigures> space =
        answersAtOnce(drive.directory) ? drives_.spaceHereOf(drive.directory, drive.letter)
                                       : drives_.spaceOf(drive.directory, drive.letter);
    if (!space) return out;  // no such directory: as DOS, an invalid drive
    if (drive.mayHaveLabel) {
      const std::optional<std::string> label = drives_.labelOf(drive.directory, drive.letter);
      if (label && !label->empty()) out.label = *label;
    }
    out.state = CatalogFigures::State::kReady;
    out.clusterBytes = space->fragmentSize;
    out.totalBytes = space->totalBlocks * space->fragmentSize;
    out.freeBytes = space->availableBlocks * space->fragmentSize;
    out.rootFreeBytes = space->freeBlocks * space->fragmentSize;
    out.readOnly = (space->flags & ST_RDONLY) != 0;
  } catch (const RunTimeError& error) {
    out = CatalogFigures{};
    out.state = CatalogFigures::State::kNotReady;
    out.dosError = error.errorCode;
  }
  return out;
}

void HostCatalog::setDeadline(std::chrono::steady_clock::time_point deadline) {
  drives_.setDeadline(deadline);
}

char HostCatalog::currentDrive() {
  return char('A' + drives_.currentDrive() - 1);
}

std::string HostCatalog::currentDirectory() {
  return drives_.workingDirectory();
}

}  // namespace spt::host
