// The host's drives for --list and --json: the drive map's letters with their mount's type, and,
// with the automatic map, the real file systems that got no letter and the one holding the
// working directory when it has none. Every question to a file system goes through the drives'
// helper, within its bound; a row's figures always come from the file system the row names.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/drive_catalog.h"
#include "platform/host/drives/directory_drives.h"
#include "platform/host/drives/drive_map.h"

namespace spt::host {

class HostCatalog : public DriveCatalog {
 public:
  explicit HostCatalog(DirectoryDrives& drives) : drives_(drives) {}
  HostCatalog(const HostCatalog&) = delete;
  HostCatalog& operator=(const HostCatalog&) = delete;

  std::vector<CatalogDrive> drives() override;
  /// The mount table's mounts that drives() does not name: with the automatic map those its
  /// rules leave out, with a drive list also those no drive's directory is.
  std::vector<CatalogDrive> leftOutDrives() override;
  char currentDrive() override;
  std::string currentDirectory() override;
  void setDeadline(std::chrono::steady_clock::time_point deadline) override;
  void willAsk(const std::vector<CatalogDrive>& drives) override;

  /// The drive (letter 0 for none) that a mount stands for, described by its table entry.
  static CatalogDrive described(char letter, const std::string& dir, const MountEntry* mount,
                                bool withOptions = true);

  /// Whether dir lies on a memory file system reached through memory file systems and the root
  /// one alone, so that its space can be asked here, with no helper and no wait.
  bool answersAtOnce(const std::string& dir);

 protected:
  /// The mount's figures, when the directory still leads to the mount the row was named for
  /// (with the automatic map: else the mount has gone); with a drive list, the drive described
  /// by the file system its directory leads to.
  std::optional<Found> find(const CatalogDrive& drive) override;
  std::optional<std::string> label(const CatalogDrive& drive) override;

 private:
  DirectoryDrives& drives_;
};

}  // namespace spt::host
