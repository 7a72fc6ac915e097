// The asking of a listing's or a check's drives, and the row of a path that does not answer.
#include "driver/entry/asked_drives.h"

#include <algorithm>
#include <string>
#include <utility>

#include "platform/host/drives/drive_map.h"
#include "platform/host/drives/host_catalog.h"
#include "platform/run_time_error.h"
#include "platform/sim/sim_catalog.h"
#include "platform/sim/sim_machine.h"

namespace spt::entry {

AskedDrives askDrives(const Chosen& chosen, const DriveSelection& selection,
                      host::DirectoryDrives& drives, std::optional<sim::Profile> profile,
                      bool withOptions) {
  AskedDrives asked;
  if (profile) {
    auto simulated = std::make_unique<sim::SimMachine>(std::move(*profile));
    asked.catalog = std::make_unique<sim::SimCatalog>(*simulated);
    asked.machine = std::move(simulated);
  } else {
    auto hostCatalog = std::make_unique<host::HostCatalog>(drives);
    if (const auto& where = chosen.fileSystem) {
      const CatalogDrive drive =
          host::HostCatalog::described(0, where->mount.target, &where->mount, withOptions);
      if (selection.includes(drive))
        asked.listed.push_back(hostCatalog->answered(drive, where->place.space));
    }
    asked.catalog = std::move(hostCatalog);
  }
  if (!withOptions) asked.catalog->leaveOutOptions();
  if (!chosen.fileSystem) asked.listed = listDrives(*asked.catalog, selection);
  return asked;
}

AskedDrives hungPathDrive(const CommandLine& line, const Chosen& chosen,
                          const DriveSelection& selection, host::DirectoryDrives& drives) {
  AskedDrives asked;
  auto catalog = std::make_unique<host::HostCatalog>(drives);
  const std::string name(argumentName(line.argument));
  const std::string path = host::normalizeDirectory(
      name.starts_with('/') ? name : drives.workingDirectory() + "/" + name);
  ListedDrive hung;
  hung.drive.directory = path;
  std::vector<CatalogDrive> named = catalog->drives();
  if (drives.automaticMap()) {
    const host::MountEntry* mount = drives.mountIndex().holding(path);
    // A mount point is found by its name, and it is what does not answer.
    if (mount != nullptr && chosen.nameFound && host::normalizeDirectory(mount->target) != path)
      mount = nullptr;
    if (mount != nullptr) {
      const std::string target = host::normalizeDirectory(mount->target);
      const auto same = [&](const CatalogDrive& d) { return d.directory == target; };
      const auto lettered = std::find_if(named.begin(), named.end(), same);
      hung.drive =
          lettered != named.end() ? *lettered : host::HostCatalog::described(0, target, mount);
    }
  } else if (const std::optional<size_t> holding = drivesHolding(named, path);
             holding && !chosen.nameFound) {
    hung.drive = named[*holding];
  }
  hung.figures.state = CatalogFigures::State::kNotReady;
  hung.figures.dosError = errc::kNotReady;
  if (selection.includes(hung.drive)) asked.listed.push_back(std::move(hung));
  asked.catalog = std::move(catalog);
  return asked;
}

bool noDriveAsked(const host::HostDrives& drives, const std::vector<ListedDrive>& listed) {
  if (drives.helperStartFailure() == 0) return false;
  return std::none_of(listed.begin(), listed.end(), [](const ListedDrive& d) {
    return d.figures.state != CatalogFigures::State::kNotReady;
  });
}

}  // namespace spt::entry
