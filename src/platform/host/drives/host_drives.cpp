// The host's drives and the DOS-level answers built from file-system questions. Every question
// that touches a mounted file system goes through FsQuery; nothing here waits on one itself.
#include "platform/host/drives/host_drives.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include "platform/cp437.h"
#include "platform/run_time_error.h"

namespace spt::host {
namespace {

constexpr int kDriveC = 3;
constexpr int16_t kPathNotFound = LabelAnswer::kPathNotFound;
constexpr int16_t kNoMoreFiles = LabelAnswer::kNoMoreFiles;

std::string processWorkingDirectory() {
  std::string buffer(4096, '\0');
  for (int attempt = 0; attempt < 4; ++attempt) {
    if (getcwd(buffer.data(), buffer.size()) != nullptr) return buffer.c_str();
    if (errno != ERANGE) return "";
    buffer.resize(buffer.size() * 4);
  }
  return "";
}

std::optional<std::string> variable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

// The testing aid's letters as FsQuery's switch; none for "".
FsQuery::StallSwitch stallSwitch(std::string letters) {
  if (letters.empty()) return {};
  return [letters = std::move(letters)](int drive) {
    if (drive < 1 || drive > kDriveLetters) return false;
    const char letter = char('A' + drive - 1);
    for (char c : letters)
      if (c == letter || c == letter - 'A' + 'a') return true;
    return false;
  };
}

}  // namespace

HostDriveOptions HostDriveOptions::fromEnvironment() {
  HostDriveOptions options;
  options.driveList = variable("SPACETAB_DRIVES");
  options.stalledDrives = variable("SPACETAB_TEST_STALL").value_or("");
  return options;
}

HostDrives::HostDrives(HostDriveOptions options)
    : options_(std::move(options)),
      automaticMap_(!options_.driveList),
      query_(options_.queryBound, stallSwitch(options_.stalledDrives)) {
  // The helper is started now, while the program is small and has no display or timer thread:
  // a fork costs less than later. Should it fail, the first question tries again and reports.
  try {
    query_.prepare();
  } catch (const RunTimeError&) {
  }
  if (options_.driveList) {
    DriveMapResult parsed = parseDriveList(*options_.driveList);
    map_ = std::move(parsed.map);
    messages_ = std::move(parsed.messages);
  } else {
    map_ = driveMapFromMounts(mounts());
    for (int d = 1; d <= kDriveLetters; ++d) {
      if (const auto& id = map_.mountIds[size_t(d - 1)]) {
        if (const MountEntry* mount = mountIndex().mount(*id))
          devices_[size_t(d - 1)] = mount->device;
      }
    }
  }
  cwd_ = options_.workingDirectory ? *options_.workingDirectory : processWorkingDirectory();
  place_ = locateWorkingDirectory(map_, cwd_);
  if (place_.drive != 0) {
    currentDrive_ = place_.drive;
  } else {
    const std::vector<int> drives = map_.drives();
    currentDrive_ = drives.empty() ? kDriveC : drives.front();
  }
  if (automaticMap_) placeWorkingDirectory();
}

void HostDrives::placeWorkingDirectory() {
  // By name every directory lies under C: ("/"); the file system the kernel uses for it tells.
  PathDrive where = locate(cwd_.empty() ? "." : cwd_);
  if (where.kind == PathDrive::Kind::kNoAnswer) cwdAnswers_ = false;
  // A mount the table does not show leaves the choice to the names.
  if (where.kind == PathDrive::Kind::kUnlettered && mountIndex().mount(where.place.mountId))
    workingMount_ = std::move(where.mount);
  if (where.kind != PathDrive::Kind::kDrive || where.drive == place_.drive) return;
  // A file system with a letter, mounted here too (a bind mount): that drive, at its top, with
  // relative names still looked up in the real working directory.
  currentDrive_ = where.drive;
  place_ = {};
}

const std::vector<MountEntry>& HostDrives::mounts() {
  if (!mountsRead_) {
    mountsRead_ = true;
    mounts_ = readMountTable(options_.mountTable);
    index_ = std::make_unique<MountIndex>(mounts_);
  }
  return mounts_;
}

const MountIndex& HostDrives::mountIndex() {
  mounts();
  return *index_;
}

std::optional<MountEntry> HostDrives::mountById(uint64_t mountId) {
  if (const MountEntry* mount = mountIndex().mount(mountId)) return *mount;
  if (mountsReadAgain_) return std::nullopt;
  // Mounted since the table was read: once a run the table is read again for it. The drive map
  // stays the one it was made from.
  mountsReadAgain_ = true;
  mounts_ = readMountTable(options_.mountTable);
  index_ = std::make_unique<MountIndex>(mounts_);
  if (const MountEntry* mount = index_->mount(mountId)) return *mount;
  return std::nullopt;
}

int HostDrives::driveOfDevice(uint64_t device) const {
  for (int d = 1; d <= kDriveLetters; ++d) {
    if (devices_[size_t(d - 1)] == device) return d;
  }
  return 0;
}

bool HostDrives::sameFileSystem(uint64_t mountA, uint64_t mountB) {
  if (mountA == mountB) return true;
  const std::optional<MountEntry> a = mountById(mountA);
  const std::optional<MountEntry> b = mountById(mountB);
  return a && b && a->device == b->device;
}

PlaceAnswer HostDrives::placeOf(const std::string& dir, char letter, bool here) {
  const int drive = letter != 0 ? letter - 'A' + 1 : 0;
  return here ? query_.placeHere(drive, dir) : query_.place(drive, dir);
}

std::optional<LabelFound> HostDrives::labelOf(const std::string& dir, char letter) {
  return query_.label(letter != 0 ? letter - 'A' + 1 : 0, dir);
}

const std::vector<HostDrives::Resolved>& HostDrives::resolvedDrives() {
  if (resolved_) return *resolved_;
  resolved_.emplace();
  for (const int drive : map_.drives()) {
    // A directory that is missing, or does not answer, holds no path.
    try {
      PlaceAnswer answer = query_.place(drive, *map_.directory(drive));
      if (answer.place && answer.place->directory)
        resolved_->push_back({drive, std::move(*answer.place)});
    } catch (const RunTimeError&) {
    }
  }
  return *resolved_;
}

namespace {

bool holds(std::string_view dir, std::string_view path) {
  return dir == "/" || path == dir ||
         (path.starts_with(dir) && path.size() > dir.size() && path[dir.size()] == '/');
}

}  // namespace

PathDrive HostDrives::locate(std::string_view path) {
  PathDrive answer;
  if (path.empty()) {
    answer.error = ENOENT;
    return answer;
  }
  const bool relative = !path.starts_with('/');
  // The helper works from "/": a relative name goes to it under the working directory's name
  // (as it stands when the directory has none).
  const std::string asked =
      relative && !cwd_.empty() ? cwd_ + "/" + std::string(path) : std::string(path);
  // Below a working directory that did not answer, nothing will.
  const NamedPlace named = relative && !cwdAnswers_ ? NamedPlace{} : query_.namedPlace(asked);
  if (!named.place) {
    answer.kind = PathDrive::Kind::kNoAnswer;
    answer.named = named.named;
    return answer;
  }
  const PlaceAnswer& found = *named.place;
  if (!found.place) {
    answer.error = found.error;
    return answer;
  }
  answer.place = *found.place;
  if (answer.place.path.empty()) answer.place.path = normalizeDirectory(asked);
  const std::optional<MountEntry> mount = mountById(answer.place.mountId);
  if (mount) {
    answer.mount = *mount;
  } else {
    answer.mount.target = answer.place.path;  // a mount the table does not show
    answer.mount.mountId = answer.place.mountId;
  }
  answer.kind = PathDrive::Kind::kUnlettered;
  if (automaticMap_) {
    answer.drive = mount ? driveOfDevice(mount->device) : 0;
  } else {
    size_t best = 0;
    for (const Resolved& r : resolvedDrives()) {
      if (!holds(r.place.path, answer.place.path)) continue;
      if (!sameFileSystem(r.place.mountId, answer.place.mountId)) continue;
      if (answer.drive == 0 || r.place.path.size() > best) {
        answer.drive = r.drive;
        best = r.place.path.size();
      }
    }
  }
  if (answer.drive != 0) answer.kind = PathDrive::Kind::kDrive;
  return answer;
}

std::string shortenedDirectory(std::string_view directory, size_t room) {
  if (directory.size() <= room) return std::string(directory);
  // The longest tail of whole components of at most room characters ("" when none fits).
  const auto tailOf = [&](size_t room) {
    std::string_view tail;
    for (size_t at = directory.rfind('\\'); at != std::string_view::npos && at > 0;
         at = directory.rfind('\\', at - 1)) {
      if (directory.size() - at - 1 > room) break;
      tail = directory.substr(at + 1);
    }
    return tail;
  };
  const std::string marker = std::string(kLeftOutMarker) + "\\";
  const size_t firstEnd = directory.find('\\');
  if (firstEnd != std::string_view::npos && firstEnd + 1 + marker.size() < room) {
    const std::string_view tail = tailOf(room - firstEnd - 1 - marker.size());
    if (!tail.empty())
      return std::string(directory.substr(0, firstEnd + 1)) + marker + std::string(tail);
  }
  if (room > marker.size()) {
    const std::string_view tail = tailOf(room - marker.size());
    if (!tail.empty()) return marker + std::string(tail);
  }
  const size_t kept = room > kLeftOutMarker.size() ? room - kLeftOutMarker.size() : 0;
  return std::string(kLeftOutMarker).substr(0, room) +
         std::string(directory.substr(directory.size() - kept));
}

std::optional<std::string> HostDrives::currentDirectory(int drive) const {
  std::optional<std::string> full = fullCurrentDirectory(drive);
  if (full) *full = shortenedDirectory(*full);
  return full;
}

std::optional<std::string> HostDrives::fullCurrentDirectory(int drive) const {
  drive = resolveDrive(drive);
  if (!map_.has(drive)) return std::nullopt;
  if (drive != place_.drive) return "";
  std::string path;
  for (const std::string& part : place_.below) {
    if (!path.empty()) path += '\\';
    path += cp437::fromUtf8(part);
  }
  return path;
}

std::optional<SpaceFigures> HostDrives::diskFree(int drive) {
  drive = resolveDrive(drive);
  if (!map_.has(drive)) return std::nullopt;
  const PlaceAnswer answer = query_.place(drive, *map_.directory(drive));
  if (!answer.place) {
    raiseUnlessAbsent(answer.error);
    return std::nullopt;
  }
  if (!answer.place->directory) return std::nullopt;
  // The letter stands for the mount it was given: another file system found there now is not
  // this drive.
  const auto& expected = map_.mountIds[size_t(drive - 1)];
  if (expected && answer.place->mountId != *expected) return std::nullopt;
  return answer.place->space;
}

LabelAnswer HostDrives::volumeLabel(int drive) {
  drive = resolveDrive(drive);
  if (!map_.has(drive)) return {kPathNotFound, ""};
  const auto found = query_.label(drive, *map_.directory(drive));
  if (!found) return {kPathNotFound, ""};
  const auto& expected = map_.mountIds[size_t(drive - 1)];
  if (expected && found->mountId != *expected) return {kPathNotFound, ""};
  std::string name = labelInFindFirstForm(found->label);
  if (name.empty()) return {kNoMoreFiles, ""};
  return {0, std::move(name)};
}

std::optional<LookupPlan> HostDrives::plan(std::string_view dosName) const {
  return planLookup(dosName, NameContext{map_, currentDrive_, place_, cwd_});
}

bool HostDrives::canOpenForReading(std::string_view dosName) {
  const auto lookup = plan(dosName);
  return lookup && query_.canRead(*lookup);
}

std::unique_ptr<ByteSource> HostDrives::openForReading(std::string_view dosName) {
  const auto lookup = plan(dosName);
  if (!lookup) return nullptr;
  return query_.open(*lookup);
}

}  // namespace spt::host
