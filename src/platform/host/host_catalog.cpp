// The host's drives as a catalog: names from the map and the mount table, figures from the
// helper.
#include "platform/host/host_catalog.h"

#include "platform/host/host_drives.h"
#include "platform/run_time_error.h"

namespace spt::host {

HostCatalog::HostCatalog(HostDrives& drives, std::vector<MountEntry> mounts, bool automaticMap)
    : drives_(drives), mounts_(std::move(mounts)), automaticMap_(automaticMap) {}

std::string HostCatalog::typeOf(const std::string& dir) const {
  const MountEntry* mount = mountHolding(mounts_, dir);
  return mount != nullptr ? mount->fsType : "";
}

std::vector<CatalogDrive> HostCatalog::drives() {
  std::vector<CatalogDrive> out;
  const DriveMap& map = drives_.map();
  for (const int drive : map.drives()) {
    const std::string& dir = *map.directory(drive);
    out.push_back({char('A' + drive - 1), dir, typeOf(dir)});
  }
  if (automaticMap_) {
    for (const std::string& dir : unletteredFileSystems(mounts_, map))
      out.push_back({0, dir, typeOf(dir)});
  }
  return out;
}

CatalogFigures HostCatalog::figures(const CatalogDrive& drive) {
  CatalogFigures out;
  try {
    const std::optional<SpaceFigures> space = drives_.spaceOf(drive.directory, drive.letter);
    if (!space) return out;  // no such directory: as DOS, an invalid drive
    const std::optional<std::string> label = drives_.labelOf(drive.directory, drive.letter);
    if (label && !label->empty()) out.label = *label;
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
