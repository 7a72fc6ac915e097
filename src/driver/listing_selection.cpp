// The selection of the catalog's drives a listing or a check reports, and the asking of them:
// names first, so that only the drives listed are asked. No text is made here.
#include "driver/listing_selection.h"

#include <algorithm>
#include <iterator>

#include "platform/remote_file_system.h"

namespace spt {

bool DriveSelection::includes(const CatalogDrive& drive) const {
  if (onlyLetter != 0 && drive.letter != onlyLetter) return false;
  if (letteredOnly && drive.letter == 0) return false;
  if (localOnly && isRemoteFileSystem(drive.type, drive.source)) return false;
  const auto named = [&](const std::vector<std::string>& list) {
    return std::find(list.begin(), list.end(), drive.type) != list.end();
  };
  return (types.empty() || named(types)) && !named(excludedTypes);
}

std::vector<ListedDrive> listDrives(DriveCatalog& catalog, const DriveSelection& selection) {
  std::vector<ListedDrive> out;
  std::vector<CatalogDrive> names = catalog.drives();
  if (selection.leftOutToo) {
    std::vector<CatalogDrive> more = catalog.leftOutDrives();
    names.insert(names.end(), std::make_move_iterator(more.begin()),
                 std::make_move_iterator(more.end()));
  }
  // Names first, so that only the drives listed are asked; the type again from the answer,
  // which a drive list's directory may lead to another file system than its name says.
  std::erase_if(names, [&](const CatalogDrive& drive) { return !selection.includes(drive); });
  catalog.willAsk(names);
  for (const CatalogDrive& drive : names) {
    std::optional<ListedDrive> entry = catalog.ask(drive);
    if (entry && selection.includes(entry->drive)) out.push_back(std::move(*entry));
  }
  return out;
}

std::vector<ListedDrive> listDrives(DriveCatalog& catalog, char onlyLetter) {
  DriveSelection selection;
  selection.onlyLetter = onlyLetter;
  return listDrives(catalog, selection);
}

std::optional<size_t> drivesHolding(const std::vector<CatalogDrive>& drives,
                                    std::string_view path) {
  std::optional<size_t> best;
  size_t bestLength = 0;
  for (size_t i = 0; i < drives.size(); ++i) {
    std::string_view dir = drives[i].directory;
    if (dir.empty()) continue;
    while (dir.size() > 1 && dir.ends_with('/'))
      dir.remove_suffix(1);
    const bool holds =
        path == dir || dir == "/" ||
        (path.starts_with(dir) && path.size() > dir.size() && path[dir.size()] == '/');
    if (holds && (!best || dir.size() > bestLength)) {
      best = i;
      bestLength = dir.size();
    }
  }
  return best;
}

}  // namespace spt
