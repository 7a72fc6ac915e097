// The host's drives for --list and --json: the drive map's letters with their mount's type, and,
// with the automatic map, the real file systems that got no letter. Every question to a file
// system goes through the drives' helper, within its bound.
#pragma once

#include <string>
#include <vector>

#include "platform/drive_catalog.h"
#include "platform/host/drives/drive_map.h"
#include "platform/host/drives/host_drives.h"

namespace spt::host {

class HostCatalog : public DriveCatalog {
 public:
  /// mounts: the mount table; automaticMap: the map was made from it (so unlettered file
  /// systems are listed too).
  HostCatalog(HostDrives& drives, std::vector<MountEntry> mounts, bool automaticMap);
  HostCatalog(const HostCatalog&) = delete;
  HostCatalog& operator=(const HostCatalog&) = delete;

  std::vector<CatalogDrive> drives() override;
  CatalogFigures figures(const CatalogDrive& drive) override;
  char currentDrive() override;
  std::string currentDirectory() override;
  void setDeadline(std::chrono::steady_clock::time_point deadline) override;

  /// Whether dir lies on a memory file system reached through memory file systems and the root
  /// one alone, so that its space can be asked here, with no helper and no wait.
  bool answersAtOnce(const std::string& dir) const;

 private:
  /// The drive of that letter (0: none) and directory, with its mount's type.
  CatalogDrive described(char letter, const std::string& dir) const;

  HostDrives& drives_;
  std::vector<MountEntry> mounts_;
  MountIndex index_;
  bool automaticMap_;
};

}  // namespace spt::host
