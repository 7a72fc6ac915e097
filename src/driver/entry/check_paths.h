// The paths a check names (-p PATH, or an argument): each resolved to the drive or file system
// that holds it, a block device to the file system mounted from it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "driver/listing_selection.h"
#include "platform/drive_catalog.h"
#include "platform/host/drives/host_drives.h"

namespace spt::entry {

// What one path of a check (-p PATH or an argument) names, asked: its drive or file system,
// one that does not answer (not ready, by the mount that holds the path, as a listing has it),
// or the refusal that ends the check.
struct NamedCheck {
  std::optional<ListedDrive> drive;
  std::optional<std::string> refusal;
};

NamedCheck checkedPath(const std::string& path, host::HostDrives& drives, DriveCatalog& catalog,
                       const std::vector<CatalogDrive>& names, bool simulated);

}  // namespace spt::entry
