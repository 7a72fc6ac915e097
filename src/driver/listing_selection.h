// Which of the catalog's drives a listing or a check reports, and their asking, once each.
// Chooses and asks; makes no text.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/drive_catalog.h"

namespace spt {

/// One drive with its figures, asked once.
using ListedDrive = CatalogEntry;

/// Which of the catalog's drives are listed (and asked): all of them by default.
struct DriveSelection {
  char onlyLetter = 0;                     ///< 'A'..'Z': only that drive
  bool letteredOnly = false;               ///< leave out the file systems without a letter
  std::vector<std::string> types;          ///< not empty: only file systems of these types
  std::vector<std::string> excludedTypes;  ///< none of these types
  /// Leave out the remote file systems (--local), by df's rule.
  bool localOnly = false;
  /// Also the file systems the drive map leaves out (--all), after the others.
  bool leftOutToo = false;
  bool includes(const CatalogDrive& drive) const;
};

/// The selected drives of the catalog in its order, each asked once; a drive that has gone
/// since it was named is left out.
std::vector<ListedDrive> listDrives(DriveCatalog& catalog, const DriveSelection& selection);
/// The catalog's drives, or only the one of that letter (0: all); as above.
std::vector<ListedDrive> listDrives(DriveCatalog& catalog, char onlyLetter);

/// Of the drives, the index of the one whose directory holds the absolute, normalized path most
/// closely (its directory, or one below it, by names); nullopt when none does.
std::optional<size_t> drivesHolding(const std::vector<CatalogDrive>& drives, std::string_view path);

}  // namespace spt
