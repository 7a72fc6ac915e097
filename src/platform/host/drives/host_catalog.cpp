// The host's drives as a catalog: names from the map and the mount table, figures from the
// helper, each checked against the mount the row names.
#include "platform/host/drives/host_catalog.h"

#include <algorithm>

#include "platform/host/drives/drive_map.h"
#include "platform/host/drives/host_drives.h"

namespace spt::host {
namespace {

// Kept in memory: statfs answers from the kernel's own counts and never waits.
bool inMemory(const MountEntry& mount) {
  return mount.fsType == "tmpfs" || mount.fsType == "ramfs";
}

MountKey keyOf(const MountEntry& mount) {
  return {mount.mountId, mount.uniqueId};
}

}  // namespace

bool HostCatalog::answersAtOnce(const std::string& dir) {
  const MountIndex& index = drives_.mountIndex();
  const MountEntry* mount = index.holding(dir);
  if (mount == nullptr || !inMemory(*mount)) return false;
  // The path walk passes the mounts holding each mount point on the way up: memory ones, or
  // the root file system on a local device, which the program itself was started from.
  for (std::string target = normalizeDirectory(mount->target); target != "/";) {
    mount = index.holding(parentDirectory(target));
    if (mount == nullptr) return false;
    target = normalizeDirectory(mount->target);
    if (!inMemory(*mount) && !(target == "/" && mount->source.starts_with("/dev/"))) return false;
  }
  return true;
}

CatalogDrive HostCatalog::described(char letter, const std::string& dir, const MountEntry* mount) {
  CatalogDrive drive{letter, dir, ""};
  if (mount != nullptr) {
    drive.type = mount->fsType;
    // Labels live on block devices; asking anything else would only cost a question.
    drive.mayHaveLabel = mount->source.starts_with("/dev/");
    drive.source = mount->source;
    drive.readOnly = mount->readOnly;
    drive.device = mount->device;
    drive.options = mountOptions(*mount);
  }
  return drive;
}

std::vector<CatalogDrive> HostCatalog::drives() {
  std::vector<CatalogDrive> out;
  const DriveMap& map = drives_.map();
  const MountIndex& index = drives_.mountIndex();
  for (const int drive : map.drives()) {
    const std::string& dir = *map.directory(drive);
    out.push_back(described(char('A' + drive - 1), dir, index.holding(dir)));
    if (const auto mount = drives_.mountOfDrive(drive)) named_[dir] = *mount;
  }
  if (drives_.automaticMap()) {
    for (const std::string& dir : unletteredFileSystems(drives_.mounts(), map)) {
      const MountEntry* mount = index.at(dir);
      out.push_back(described(0, dir, mount));
      out.back().leftOut = "no letter left after Z:";
      if (mount != nullptr) named_[dir] = keyOf(*mount);
    }
    // The working directory's file system, when it has no letter, is listed too. Its answer is
    // not waited for past the moment the rows' own questions would go ahead without it.
    const auto working = drives_.unletteredWorkingMount(FsQuery::kSlowAfter);
    const auto listed = [&](const CatalogDrive& d) { return d.directory == working->target; };
    if (working && std::none_of(out.begin(), out.end(), listed)) {
      out.push_back(described(0, working->target, &*working));
      for (const MountVerdict& v : mountVerdicts(drives_.mounts()))
        if (v.mount->mountId == working->mountId) out.back().leftOut = leftOutReason(v);
      named_[working->target] = keyOf(*working);
    }
  }
  return out;
}

std::vector<CatalogDrive> HostCatalog::leftOutDrives() {
  std::vector<CatalogDrive> out;
  const DriveMap& map = drives_.map();
  const auto working = drives_.unletteredWorkingMount(FsQuery::kSlowAfter);
  for (const MountVerdict& v : mountVerdicts(drives_.mounts())) {
    const MountEntry& mount = *v.mount;
    const std::string dir = normalizeDirectory(mount.target);
    if (working && mount.mountId == working->mountId) continue;  // drives() names it
    // With a drive list the drives are directories of their own: a mount at one of them is
    // that drive, every other one is left out.
    if (!drives_.automaticMap() &&
        std::find(map.directories.begin(), map.directories.end(), dir) != map.directories.end())
      continue;
    std::string why = leftOutReason(v);
    if (why.empty()) {
      // Lettered, or past Z: (drives() names those).
      if (drives_.automaticMap()) continue;
      why = "not in SPACETAB_DRIVES";
    }
    out.push_back(described(0, dir, &mount));
    out.back().leftOut = std::move(why);
    out.back().askable = v.leftOut != LeftOut::kAutomount && v.leftOut != LeftOut::kHidden;
    if (out.back().askable) named_[dir] = keyOf(mount);
  }
  return out;
}

std::optional<MountKey> HostCatalog::expectedMount(const std::string& dir) const {
  const auto it = named_.find(dir);
  if (it == named_.end()) return std::nullopt;
  return it->second;
}

std::optional<DriveCatalog::Found> HostCatalog::find(const CatalogDrive& drive) {
  const std::optional<MountKey> expected = expectedMount(drive.directory);
  const PlaceAnswer answer =
      drives_.placeOf(drive.directory, drive.letter, answersAtOnce(drive.directory));
  if (!answer.place) {
    raiseUnlessAbsent(answer.error);
    return Found{drive, std::nullopt};
  }
  const Place& place = *answer.place;
  if (!place.directory) return Found{drive, std::nullopt};
  // Opened, the mount point led to another mount: the one the row names has gone (a lazy
  // unmount leaves the directory below showing through).
  if (expected && !sameMount(*expected, place.mount())) return std::nullopt;
  // A row of the mount table is the mount it names, also beside a drive list.
  if (drives_.automaticMap() || expected) return Found{drive, place.space};
  // A drive list names directories: the row is the one file system the directory leads to.
  const std::optional<MountEntry> mount = drives_.mountById(place.mount());
  const CatalogDrive found = described(drive.letter, drive.directory, mount ? &*mount : nullptr);
  return Found{found, place.space};
}

std::optional<std::string> HostCatalog::label(const CatalogDrive& drive) {
  const std::optional<LabelFound> found = drives_.labelOf(drive.directory, drive.letter);
  if (!found) return std::nullopt;
  const std::optional<MountKey> expected = expectedMount(drive.directory);
  if (expected && !sameMount(*expected, found->mount)) return std::nullopt;
  return found->label;
}

void HostCatalog::willAsk(const std::vector<CatalogDrive>& drives) {
  for (const CatalogDrive& drive : drives) {
    if (drive.askable)
      drives_.expectRow(drive.directory, drive.letter, answersAtOnce(drive.directory),
                        drive.mayHaveLabel && asksLabels());
  }
}

void HostCatalog::setDeadline(std::chrono::steady_clock::time_point deadline) {
  drives_.setDeadline(deadline);
}

char HostCatalog::currentDrive() {
  if (drives_.unletteredWorkingMount()) return 0;
  return char('A' + drives_.currentDrive() - 1);
}

std::string HostCatalog::currentDirectory() {
  return drives_.workingDirectory();
}

}  // namespace spt::host
