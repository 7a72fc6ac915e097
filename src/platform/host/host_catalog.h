// The host's drives for --list and --json: the drive map's letters with their mount's type, and,
// with the automatic map, the real file systems that got no letter. Every question to a file
// system goes through the drives' helper, within its bound.
#pragma once

#include <vector>

#include "platform/drive_catalog.h"
#include "platform/host/drive_map.h"
#include "platform/host/host_drives.h"

namespace spt::host {

class HostCatalog : public DriveCatalog {
 public:
  /// mounts: the mount table; automaticMap: the map was made from it (so unlettered file
  /// systems are listed too).
  HostCatalog(HostDrives& drives, std::vector<MountEntry> mounts, bool automaticMap);

  std::vector<CatalogDrive> drives() override;
  CatalogFigures figures(const CatalogDrive& drive) override;
  char currentDrive() override;
  std::string currentDirectory() override;

 private:
  std::string typeOf(const std::string& dir) const;

  HostDrives& drives_;
  std::vector<MountEntry> mounts_;
  bool automaticMap_;
};

}  // namespace spt::host
