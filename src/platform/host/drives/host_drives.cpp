// The host's drives and the DOS-level answers built from file-system questions. Every question
// that touches a mounted file system goes through FsQuery, named by the file system it goes to
// as far as the map and the mount table tell; nothing here waits on one itself.
#include "platform/host/drives/host_drives.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <system_error>

#include "platform/cp437.h"
#include "platform/drive_letters.h"
#include "platform/host/drives/mount_ids.h"
#include "platform/host/shared/small_file.h"
#include "platform/text.h"

namespace spt::host {
namespace {

constexpr int kDriveC = 3;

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

// The mount table the kernel gives this process: its rows can be matched to unique mount IDs.
constexpr std::string_view kOwnMountTable = "/proc/self/mountinfo";

// The entries of the mount table at path, or why it could not be read (readRegularFile's
// error); for the process's own table each with its mount's unique ID, kMountGone for one that
// came and went meanwhile.
Result<std::vector<MountEntry>> readMounts(const std::string& path) {
  Result<std::string> table = std::string();
  const auto read = [&] { table = readRegularFile(path, kMountTableCap); };
  if (path != kOwnMountTable) {
    read();
    if (!table) return Failed{table.error()};
    return parseMountTable(*table);
  }
  const std::unordered_map<uint64_t, uint64_t> unique = readWithUniqueMountIds(read);
  if (!table) return Failed{table.error()};
  std::vector<MountEntry> entries = parseMountTable(*table);
  if (unique.empty()) return entries;
  for (MountEntry& e : entries) {
    const auto it = unique.find(e.mountId);
    e.uniqueId = it != unique.end() ? it->second : kMountGone;
  }
  return entries;
}

// The testing aid's letters as FsQuery's switch; none for "".
FsQuery::StallSwitch stallSwitch(std::string letters) {
  if (letters.empty()) return {};
  return [letters = std::move(letters)](int drive) {
    if (drive < 1 || drive > kDriveLetters) return false;
    for (char c : letters)
      if (driveOfLetter(c) == drive) return true;
    return false;
  };
}

// Subject::fileSystem for a file system the mount table names by its device, and for a letter of
// a drive list, whose directories the program knows by name only (a symbolic link may lead
// anywhere): each letter is its own. Devices never use the top bit.
uint64_t deviceKey(uint64_t device) {
  return device + 1;
}
uint64_t letterKey(int drive) {
  return (uint64_t(1) << 63) | uint64_t(drive);
}

}  // namespace

HostDriveOptions HostDriveOptions::fromEnvironment() {
  HostDriveOptions options;
  options.driveList = variable("SPACETAB_DRIVES");
  options.stalledDrives = variable("SPACETAB_TEST_STALL").value_or("");
  options.runtimeDirectory = variable("XDG_RUNTIME_DIR");
  return options;
}

HostDrives::HostDrives(HostDriveOptions options)
    : options_(std::move(options)),
      automaticMap_(!options_.driveList),
      query_(options_.queryBound, stallSwitch(options_.stalledDrives), options_.runtimeDirectory) {
  if (options_.driveList) {
    DriveMapResult parsed = parseDriveList(*options_.driveList);
    map_ = std::move(parsed.map);
    messages_ = std::move(parsed.messages);
  } else {
    map_ = driveMapFromMounts(mountIndex());
    for (int d = 1; d <= kDriveLetters; ++d) {
      if (const auto& id = map_.mountIds[size_t(d - 1)]) {
        if (const MountEntry* mount = mountIndex().mount(*id)) {
          devices_[size_t(d - 1)] = mount->device;
          uniqueIds_[size_t(d - 1)] = mount->uniqueId;
        }
        // The letter stands for the mount it was given.
        nameMount(*map_.directory(d), MountKey{*id, uniqueIds_[size_t(d - 1)]});
      }
    }
  }
  // The helper is started once the mount table has been read (which needs two descriptors at
  // once), while the program has no display or timer thread: a fork, where a clone cannot be
  // used, costs less now than later. Should it fail, the first question tries again and says so.
  query_.prepare();
  cwd_ = options_.workingDirectory ? *options_.workingDirectory : processWorkingDirectory();
  place_ = locateWorkingDirectory(map_, cwd_);
  if (place_.drive != 0) {
    currentDrive_ = place_.drive;
  } else {
    const std::vector<int> drives = map_.drives();
    currentDrive_ = drives.empty() ? kDriveC : drives.front();
  }
  // By name every directory lies under C: ("/"); the file system the kernel uses for it tells.
  // Asked now and taken in when first wanted, so that a working directory on a file system
  // that does not answer waits alongside the other questions of the run, not before them.
  if (automaticMap_ && options_.askWorkingDirectory) {
    const std::string asked = asAsked(".");
    cwdQuestion_ = query_.startNamedPlace(subjectOfPath(asked), asked);
  }
}

std::string HostDrives::asAsked(std::string_view path) const {
  // The helper works from "/": a relative name goes to it under the working directory's name
  // (as it stands when the directory has none).
  if (path.starts_with('/') || cwd_.empty()) return std::string(path);
  if (path == ".") return cwd_;
  return cwd_ + "/" + std::string(path);
}

void HostDrives::settleWorkingDirectory() {
  if (!cwdQuestion_) return;
  const FsQuery::Pending asked = std::move(cwdQuestion_);
  cwdQuestion_ = nullptr;
  placeWorkingDirectory(*query_.namedPlace(asked));
}

int HostDrives::currentDrive() {
  settleWorkingDirectory();
  return currentDrive_;
}

const std::optional<MountEntry>& HostDrives::unletteredWorkingMount() {
  settleWorkingDirectory();
  return workingMount_;
}

std::optional<MountEntry> HostDrives::unletteredWorkingMount(std::chrono::milliseconds patience) {
  const bool notAsked = automaticMap_ && !options_.askWorkingDirectory;
  if (notAsked || (cwdQuestion_ &&
                   !query_.namedPlace(cwdQuestion_, std::chrono::steady_clock::now() + patience))) {
    // Not asked, or slow to answer: the mount table's word for it, by name.
    const MountEntry* mount = cwd_.empty() ? nullptr : mountIndex().holding(cwd_);
    if (mount != nullptr && driveOfDevice(mount->device) == 0) return *mount;
    return std::nullopt;
  }
  return unletteredWorkingMount();
}

void HostDrives::placeWorkingDirectory(const NamedPlace& answer) {
  PathDrive where = located(answer, asAsked("."));
  if (where.kind == PathDrive::Kind::kNoAnswer) cwdAnswers_ = false;
  // A mount the table does not show leaves the choice to the names.
  if (where.kind == PathDrive::Kind::kUnlettered && mountById(where.place.mount()))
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
    Result<std::vector<MountEntry>> read = readMounts(options_.mountTable);
    if (!read)
      mountTableFailure_ = "spt: the mount table " + escapeControls(options_.mountTable) +
                           " cannot be read: " + failureReason(read.error(), kMountTableCap);
    mounts_ = std::move(read).valueOr({});
    index_ = std::make_unique<MountIndex>(mounts_);
  }
  return mounts_;
}

const MountIndex& HostDrives::mountIndex() {
  mounts();
  return *index_;
}

std::optional<MountEntry> HostDrives::mountById(uint64_t mountId) {
  return mountById(MountKey{mountId, 0});
}

std::optional<MountEntry> HostDrives::mountById(const MountKey& key) {
  const auto find = [&]() -> const MountEntry* {
    const MountEntry* mount = mountIndex().mount(key.id);
    return mount != nullptr && sameMount({mount->mountId, mount->uniqueId}, key) ? mount : nullptr;
  };
  if (const MountEntry* mount = find()) return *mount;
  if (mountsReadAgain_) return std::nullopt;
  // Mounted since the table was read (perhaps under the number of a mount that has gone): once
  // a run the table is read again for it. The drive map stays the one it was made from.
  mountsReadAgain_ = true;
  mounts_ = readMounts(options_.mountTable).valueOr({});
  index_ = std::make_unique<MountIndex>(mounts_);
  if (const MountEntry* mount = find()) return *mount;
  return std::nullopt;
}

std::optional<MountKey> HostDrives::namedMount(const std::string& dir) const {
  const auto it = named_.find(dir);
  if (it == named_.end()) return std::nullopt;
  return it->second;
}

bool HostDrives::isNamedMount(const std::string& dir, const MountKey& found) const {
  const std::optional<MountKey> expected = namedMount(dir);
  return !expected || sameMount(*expected, found);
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

Subject HostDrives::subject(int drive) {
  Subject s{drive, 0};
  if (drive < 1 || drive > kDriveLetters) return s;
  if (!automaticMap_) {
    s.fileSystem = letterKey(drive);
    // By name: a walk to the directory passes the mount that holds it so.
    if (query_.recordsHelpers() && map_.has(drive))
      if (const MountEntry* mount = mountIndex().holding(*map_.directory(drive)))
        s.mount = mount->uniqueId;
  } else if (const auto& device = devices_[size_t(drive - 1)]) {
    s.fileSystem = deviceKey(*device);
    s.mount = uniqueIds_[size_t(drive - 1)];
  }
  return s;
}

Subject HostDrives::subjectOfPath(const std::string& path,
                                  std::optional<const MountEntry*> holding) {
  Subject s;
  if (!automaticMap_ && path.starts_with('/')) {
    // A drive's own directory, named as a path, is that drive's file system: one helper at most
    // waits on it, whichever way it is asked.
    const std::string normal = normalizeDirectory(path);
    for (int d = 1; d <= kDriveLetters; ++d) {
      if (!map_.has(d) || *map_.directory(d) != normal) continue;
      s = subject(d);
      s.drive = 0;
      return s;
    }
  }
  if (!path.starts_with('/') || (!automaticMap_ && !query_.recordsHelpers())) return s;
  const MountEntry* mount = holding ? *holding : mountIndex().holding(path);
  if (mount == nullptr) return s;
  if (automaticMap_) s.fileSystem = deviceKey(mount->device);
  s.mount = mount->uniqueId;
  return s;
}

Result<Place> HostDrives::placeOf(const std::string& dir, char letter,
                                  const MountVerdict* holding) {
  const int drive = driveOfLetter(letter);
  const MountEntry* mount = holding ? holding->mount : nullptr;
  const Subject s = drive != 0 ? subject(drive) : subjectOfPath(dir, mount);
  if (holding == nullptr || !holding->askedHere) return query_.place(s, dir);
  return query_.placeHere(s, dir, MountKey{mount->mountId, mount->uniqueId});
}

Result<LabelFound> HostDrives::labelOf(const std::string& dir, char letter) {
  const int drive = driveOfLetter(letter);
  return query_.label(drive != 0 ? subject(drive) : subjectOfPath(dir), dir);
}

void HostDrives::expectRow(const std::string& dir, char letter, const MountVerdict* holding,
                           bool withLabel) {
  const int drive = driveOfLetter(letter);
  const Subject s =
      drive != 0 ? subject(drive) : subjectOfPath(dir, holding ? holding->mount : nullptr);
  if (holding == nullptr || !holding->askedHere) query_.expectPlace(s, dir);
  if (withLabel) query_.expectLabel(s, dir);
}

void HostDrives::expectWalk(const std::vector<int>& drives, size_t certain) {
  if (certain > 0 && certain <= drives.size()) query_.setGate(drives[certain - 1]);
  for (size_t i = 0; i < drives.size(); ++i) {
    const int drive = drives[i];
    if (!map_.has(drive)) continue;
    const std::string& dir = *map_.directory(drive);
    query_.expectLabel(subject(drive), dir, i >= certain);
    query_.expectPlace(subject(drive), dir, i >= certain);
  }
}

Result<std::string> HostDrives::readFile(const std::string& path, size_t most) {
  const std::string asked = asAsked(path);
  return query_.readFile(subjectOfPath(asked), asked, most);
}

HostDrives::Text HostDrives::readText(const std::string& path, size_t most) {
  Result<std::string> file = readFile(path, most);
  if (file) return {std::move(*file), ""};
  switch (file.error()) {
    case failure::kNotRegular:
      return {std::nullopt, "not a regular file"};
    case failure::kTooLarge:
      return {std::nullopt, "larger than " + std::to_string(most) + " bytes"};
    case failure::kNoAnswer:
      return {std::nullopt, "its file system does not answer"};
    default:
      break;
  }
  return {std::nullopt, std::generic_category().message(file.error() > 0 ? file.error() : EIO)};
}

const std::vector<HostDrives::Resolved>& HostDrives::resolvedDrives() {
  if (resolved_) return *resolved_;
  resolved_.emplace();
  const std::vector<int> drives = map_.drives();
  for (const int drive : drives)
    query_.expectPlaceWithPath(subject(drive), *map_.directory(drive));
  for (const int drive : drives) {
    // A directory that is missing, or does not answer, holds no path.
    Result<Place> answer = query_.placeWithPath(subject(drive), *map_.directory(drive));
    if (answer && answer->directory) resolved_->push_back({drive, std::move(*answer)});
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
  if (relative) settleWorkingDirectory();
  const std::string asked = asAsked(path);
  // Below a working directory that did not answer, nothing will.
  const NamedPlace named =
      relative && !cwdAnswers_ ? NamedPlace{} : query_.namedPlace(subjectOfPath(asked), asked);
  return located(named, asked);
}

void HostDrives::expectPaths(const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    if (path.empty()) continue;
    // A relative one waits for the working directory's answer, which locate takes first.
    if (!path.starts_with('/')) continue;
    const std::string asked = asAsked(path);
    query_.expectNamedPlace(subjectOfPath(asked), asked);
  }
}

PathDrive HostDrives::located(const NamedPlace& named, const std::string& asked) {
  PathDrive answer;
  if (!named.place) {
    answer.kind = PathDrive::Kind::kNoAnswer;
    answer.named = named.named;
    return answer;
  }
  const Result<Place>& found = *named.place;
  if (!found) {
    answer.error = found.error();
    return answer;
  }
  answer.place = *found;
  if (answer.place.path.empty()) answer.place.path = normalizeDirectory(asked);
  const std::optional<MountEntry> mount = mountById(answer.place.mount());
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

std::optional<std::string> HostDrives::currentDirectory(int drive) {
  std::optional<std::string> full = fullCurrentDirectory(drive);
  if (full) *full = shortenedDirectory(*full);
  return full;
}

std::optional<std::string> HostDrives::fullCurrentDirectory(int drive) {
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
  const Result<Place> answer = query_.place(subject(drive), *map_.directory(drive));
  if (!answer) {
    raiseUnlessAbsent(answer.error());
    return std::nullopt;
  }
  if (!answer->directory) return std::nullopt;
  // Another file system found there now is not this drive.
  if (!isNamedMount(*map_.directory(drive), answer->mount())) return std::nullopt;
  return answer->space;
}

DosAnswer<std::string> HostDrives::volumeLabel(int drive) {
  drive = resolveDrive(drive);
  if (!map_.has(drive)) return Failed{dos_error::kPathNotFound};
  const Result<LabelFound> found = query_.label(subject(drive), *map_.directory(drive));
  if (!found) {
    raiseUnlessAbsent(found.error());
    return Failed{dos_error::kPathNotFound};
  }
  if (!isNamedMount(*map_.directory(drive), found->mount)) return Failed{dos_error::kPathNotFound};
  std::string name = labelInFindFirstForm(found->label);
  if (name.empty()) return Failed{dos_error::kNoMoreFiles};
  return name;
}

std::optional<LookupPlan> HostDrives::plan(std::string_view dosName) {
  settleWorkingDirectory();
  return planLookup(dosName, NameContext{map_, currentDrive_, place_, cwd_});
}

Subject HostDrives::subject(const LookupPlan& plan) {
  if (!automaticMap_) return subject(plan.drive);
  // By name, the directory the file is looked for in.
  std::string dir = plan.root;
  for (size_t i = 0; i + 1 < plan.components.size(); ++i)
    dir += (dir.ends_with('/') ? "" : "/") + plan.components[i].spelt;
  Subject s = subjectOfPath(dir);
  s.drive = plan.drive;
  return s;
}

bool HostDrives::canOpenForReading(std::string_view dosName) {
  const auto lookup = plan(dosName);
  if (!lookup) return false;
  const Result<bool> readable = query_.canRead(subject(*lookup), *lookup);
  if (!readable.ok()) raiseUnlessAbsent(readable.error());
  return readable.ok() && *readable;
}

std::unique_ptr<ByteSource> HostDrives::openForReading(std::string_view dosName) {
  const auto lookup = plan(dosName);
  if (!lookup) return nullptr;
  Result<std::unique_ptr<ByteSource>> file = query_.open(subject(*lookup), *lookup);
  if (file) return std::move(*file);
  if (file.error() != failure::kNotRegular) raiseUnlessAbsent(file.error());
  return nullptr;
}

}  // namespace spt::host
