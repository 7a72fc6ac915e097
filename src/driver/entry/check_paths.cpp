// A check's named paths: a device by the mount made from it, a path by its file system, one
// that does not answer as not ready under the mount that holds it.
#include "driver/entry/check_paths.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <tuple>
#include <utility>

#include "driver/check.h"
#include "driver/command_line.h"
#include "driver/entry/asked_drives.h"
#include "driver/entry/chosen_drive.h"
#include "platform/host/drives/host_catalog.h"
#include "platform/text.h"

namespace spt::entry {
namespace {

// A device's mount point, when the name is a block device: the mount of the file system on it
// that lies nearest the root (the one the drive map keeps, and df shows), "" when none is
// mounted from it. nullopt for any other name. Only a node in a memory file system (/dev) is
// looked at here, which cannot hang; the name's own lookup is the helper's, within its bound.
std::optional<std::string> deviceMountPoint(const std::string& name, host::HostDrives& drives) {
  using Kind = host::PathDrive::Kind;
  if (!name.starts_with("/dev/")) return std::nullopt;
  const host::PathDrive where = drives.locate(name);
  if (where.kind != Kind::kDrive && where.kind != Kind::kUnlettered) return std::nullopt;
  const std::string& type = where.mount.fsType;
  if (type != "devtmpfs" && type != "tmpfs") return std::nullopt;
  struct stat node {};
  if (stat(where.place.path.c_str(), &node) != 0 || !S_ISBLK(node.st_mode)) return std::nullopt;
  const auto rank = [](const host::MountEntry& m) {
    return std::tuple(std::count(m.target.begin(), m.target.end(), '/') - (m.target == "/"),
                      m.root != "/", m.target);
  };
  const host::MountEntry* best = nullptr;
  for (const host::MountEntry& m : drives.mounts()) {
    // By the device number; by the source for a file system whose number is its own (btrfs).
    if (m.device != uint64_t(node.st_rdev) && m.source != where.place.path && m.source != name)
      continue;
    if (best == nullptr || rank(m) < rank(*best)) best = &m;
  }
  return best != nullptr ? best->target : std::string();
}

}  // namespace

NamedCheck checkedPath(const std::string& path, host::HostDrives& drives, DriveCatalog& catalog,
                       const std::vector<CatalogDrive>& names, bool simulated) {
  const auto refused = [](const std::string& why) { return NamedCheck{std::nullopt, why}; };
  std::string name(argumentName(path));
  // An empty word (a definition's macro left empty, say) names nothing: said as such.
  if (name.empty()) return refused("spt: an empty word names no drive or path");
  if (!simulated) {
    if (const std::optional<std::string> mount = deviceMountPoint(name, drives)) {
      if (mount->empty())
        return refused("spt: " + escapeControls(name) +
                       ": no file system is mounted from this device");
      name = *mount;
    }
  }
  CommandLine one;
  one.action = Action::kCheck;
  one.argument = name;
  one.reading = checkedPathReading(name);
  const Chosen chosen = chooseDrive(one, drives, simulated);
  if (chosen.noAnswer) {
    // Not ready, as a drive that does not answer is: CRITICAL, under the label of the mount that
    // holds the path, which it has when it answers, and checked once beside that mount.
    // The empty selection takes every drive: the one row is there.
    return {std::move(hungPathDrive(one, chosen, DriveSelection{}, drives).listed.at(0)),
            std::nullopt};
  }
  if (chosen.refusal) return refused(*chosen.refusal);
  std::optional<ListedDrive> entry;
  if (const auto& where = chosen.fileSystem) {
    entry = catalog.answered(host::HostCatalog::described(0, where->mount.target, &where->mount),
                             where->place.space);
  } else {
    const auto drive = std::find_if(names.begin(), names.end(), [&](const CatalogDrive& d) {
      return d.letter == chosen.letter;
    });
    if (drive != names.end()) entry = catalog.ask(*drive);
    if (!entry) return refused("spt: no drive " + escapeControls(path));
  }
  if (check::countsNoSpace(*entry))
    return refused("spt: " + escapeControls(name) + " is on " +
                   escapeControls(entry->drive.directory) + " (" +
                   escapeControls(entry->drive.type) + "), which counts no space");
  return {entry, std::nullopt};
}

}  // namespace spt::entry
