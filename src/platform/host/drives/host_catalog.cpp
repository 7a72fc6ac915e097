// The host's drives as a catalog: names from the map and the mount table, figures from the
// helper, each checked against the mount the row names.
#include "platform/host/drives/host_catalog.h"

#include <algorithm>

#include "platform/drive_letters.h"
#include "platform/host/drives/drive_map.h"

namespace spt::host {
namespace {

MountKey keyOf(const MountEntry& mount) {
  return {mount.mountId, mount.uniqueId};
}

}  // namespace

bool HostCatalog::answersAtOnce(const std::string& dir) {
  return drives_.mountIndex().answersAtOnce(dir);
}

CatalogDrive HostCatalog::described(char letter, const std::string& dir, const MountEntry* mount,
                                    bool withOptions) {
  CatalogDrive drive{letter, dir, ""};
  if (mount != nullptr) {
    drive.type = mount->fsType;
    // Labels live on block devices; asking anything else would only cost a question.
    drive.mayHaveLabel = mount->source.starts_with("/dev/");
    drive.source = mount->source;
    drive.readOnly = mount->readOnly;
    drive.device = mount->device;
    if (withOptions) drive.options = mountOptions(*mount);
  }
  return drive;
}

std::vector<CatalogDrive> HostCatalog::drives() {
  std::vector<CatalogDrive> out;
  const DriveMap& map = drives_.map();
  const MountIndex& index = drives_.mountIndex();
  const std::vector<int> lettered = map.drives();
  std::vector<std::string> unlettered;
  if (drives_.automaticMap()) unlettered = unletteredFileSystems(index, map);
  out.reserve(lettered.size() + unlettered.size() + 1);  // and the working directory's
  for (const int drive : lettered) {
    const std::string& dir = *map.directory(drive);
    out.push_back(described(driveLetter(drive), dir, index.holding(dir), namesOptions()));
  }
  if (drives_.automaticMap()) {
    for (const std::string& dir : unlettered) {
      const MountEntry* mount = index.at(dir);
      out.push_back(described(0, dir, mount, namesOptions()));
      out.back().leftOut = "no letter left after Z:";
      if (mount != nullptr) drives_.nameMount(dir, keyOf(*mount));
    }
    // The working directory's file system, when it has no letter, is listed too. Its answer is
    // not waited for past the moment the rows' own questions would go ahead without it.
    const auto working = drives_.unletteredWorkingMount(FsQuery::kSlowAfter);
    const auto listed = [&](const CatalogDrive& d) { return d.directory == working->target; };
    if (working && std::none_of(out.begin(), out.end(), listed)) {
      out.push_back(described(0, working->target, &*working, namesOptions()));
      if (const MountVerdict* v = drives_.mountIndex().verdict(working->mountId))
        out.back().leftOut = leftOutReason(*v);
      drives_.nameMount(working->target, keyOf(*working));
    }
  }
  return out;
}

std::vector<CatalogDrive> HostCatalog::leftOutDrives() {
  std::vector<CatalogDrive> out;
  const DriveMap& map = drives_.map();
  const auto working = drives_.unletteredWorkingMount(FsQuery::kSlowAfter);
  for (const MountVerdict& v : drives_.mountIndex().verdicts()) {
    const MountEntry& mount = *v.mount;
    const std::string& dir = v.directory;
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
    out.push_back(described(0, dir, &mount, namesOptions()));
    out.back().leftOut = std::move(why);
    out.back().askable = v.leftOut != LeftOut::kAutomount && v.leftOut != LeftOut::kHidden;
    if (out.back().askable) drives_.nameMount(dir, keyOf(mount));
  }
  return out;
}

std::optional<DriveCatalog::Found> HostCatalog::find(const CatalogDrive& drive) {
  // One walk up the name gives both the mount and whether it is asked here.
  const Result<Place> answer = drives_.placeOf(
      drive.directory, drive.letter, drives_.mountIndex().holdingVerdict(drive.directory));
  if (!answer) {
    raiseUnlessAbsent(answer.error());
    return Found{drive, std::nullopt};
  }
  const Place& place = *answer;
  if (!place.directory) return Found{drive, std::nullopt};
  // Opened, the mount point led to another mount: the one the row names has gone (a lazy
  // unmount leaves the directory below showing through).
  if (!drives_.isNamedMount(drive.directory, place.mount())) return std::nullopt;
  // A row of the mount table is the mount it names, also beside a drive list.
  if (drives_.automaticMap() || drives_.namedMount(drive.directory))
    return Found{drive, place.space};
  // A drive list names directories: the row is the one file system the directory leads to.
  const std::optional<MountEntry> mount = drives_.mountById(place.mount());
  const CatalogDrive found =
      described(drive.letter, drive.directory, mount ? &*mount : nullptr, namesOptions());
  return Found{found, place.space};
}

std::optional<std::string> HostCatalog::label(const CatalogDrive& drive) {
  const Result<LabelFound> found = drives_.labelOf(drive.directory, drive.letter);
  if (!found) {
    raiseUnlessAbsent(found.error());
    return std::nullopt;
  }
  if (!drives_.isNamedMount(drive.directory, found->mount)) return std::nullopt;
  return found->label;
}

void HostCatalog::willAsk(const std::vector<CatalogDrive>& drives) {
  for (const CatalogDrive& drive : drives) {
    if (drive.askable)
      drives_.expectRow(drive.directory, drive.letter,
                        drives_.mountIndex().holdingVerdict(drive.directory),
                        drive.mayHaveLabel && asksLabels());
  }
}

void HostCatalog::setDeadline(std::chrono::steady_clock::time_point deadline) {
  drives_.setDeadline(deadline);
}

char HostCatalog::currentDrive() {
  if (drives_.unletteredWorkingMount()) return 0;
  return driveLetter(drives_.currentDrive());
}

std::string HostCatalog::currentDirectory() {
  return drives_.workingDirectory();
}

}  // namespace spt::host
