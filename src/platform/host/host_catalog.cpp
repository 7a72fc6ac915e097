// The host's drives as a catalog: names from the map and the mount table, figures from the
// helper.
#include "platform/host/host_catalog.h"

#include "platform/host/drive_map.h"
#include "platform/host/host_drives.h"
#include "platform/run_time_error.h"

namespace spt::host {

HostCatalog::HostCatalog(HostDrives& drives, std::vector<MountEntry> mounts, bool automaticMap)
    : drives_(drives), mounts_(std::move(mounts)), automaticMap_(automaticMap) {
  // The last of equal mount points is the visible one.
  for (const MountEntry& mount : mounts_)
    byTarget_[normalizeDirectory(mount.target)] = &mount;
}

namespace {

// Kept in memory: statfs answers from the kernel's own counts and never waits.
bool inMemory(const MountEntry& mount) {
  return mount.fsType == "tmpfs" || mount.fsType == "ramfs";
}

std::string parentOf(const std::string& dir) {
  const size_t slash = dir.rfind('/');
  return slash == 0 || slash == std::string::npos ? "/" : dir.substr(0, slash);
}

}  // namespace

const MountEntry* HostCatalog::holding(const std::string& dir) const {
  // The nearest mount point at or above dir: the file system that holds it.
  for (std::string path = normalizeDirectory(dir);; path = parentOf(path)) {
    if (const auto it = byTarget_.find(path); it != byTarget_.end()) return it->second;
    if (path == "/") return nullptr;
  }
}

bool HostCatalog::answersAtOnce(const std::string& dir) const {
  const MountEntry* mount = holding(dir);
  if (mount == nullptr || !inMemory(*mount)) return false;
  // The path walk passes the mounts holding each mount point on the way up: memory ones, or
  // the root file system on a local device, which the program itself was started from.
  for (;;) {
    const std::string target = normalizeDirectory(mount->target);
    if (target == "/") return mount->source.starts_with("/dev/");
    mount = holding(parentOf(target));
    if (mount == nullptr) return false;
    if (!inMemory(*mount) && normalizeDirectory(mount->target) != "/") return false;
  }
}

CatalogDrive HostCatalog::described(char letter, const std::string& dir) const {
  CatalogDrive drive{letter, dir, ""};
  if (const MountEntry* mount = holding(dir)) {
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
  } catch (const RunTimeError& error) {
    out = CatalogFigures{};
    out.state = CatalogFigures::State::kNotReady;
    out.dosError = error.errorCode;
  }
  return out;
}

char HostCatalog::currentDrive() {
  return char('A' + drives_.currentDrive() - 1);
}

std::string HostCatalog::currentDirectory() {
  return drives_.workingDirectory();
}

}  // namespace spt::host
