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
constexpr uint64_t kSectorBytes = 512;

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

DriveSpace driveSpaceFrom(const SpaceFigures& figures) {
  DriveSpace space;
  space.hostDrive = true;
  space.availableClusters = figures.availableBlocks;
  space.totalClusters = figures.totalBlocks;
  const uint64_t cluster = figures.fragmentSize;
  if (cluster >= kSectorBytes && cluster % kSectorBytes == 0 &&
      cluster / kSectorBytes <= uint64_t(INT32_MAX)) {
    space.bytesPerSector = uint32_t(kSectorBytes);
    space.sectorsPerCluster = int32_t(cluster / kSectorBytes);
  } else {
    space.bytesPerSector = uint32_t(std::min<uint64_t>(cluster, UINT32_MAX));
    space.sectorsPerCluster = 1;
  }
  return space;
}

HostDrives::HostDrives(HostDriveOptions options)
    : query_(options.queryBound, stallSwitch(std::move(options.stalledDrives))) {
  // The helper is started now, while the program is small and has no display or timer thread:
  // a fork costs less than later. Should it fail, the first question tries again and reports.
  try {
    query_.prepare();
  } catch (const RunTimeError&) {
  }
  if (options.driveList) {
    DriveMapResult parsed = parseDriveList(*options.driveList);
    map_ = std::move(parsed.map);
    messages_ = std::move(parsed.messages);
  } else {
    mounts_ = readMountTable(options.mountTable);
    map_ = driveMapFromMounts(mounts_);
  }
  cwd_ = options.workingDirectory ? *options.workingDirectory : processWorkingDirectory();
  place_ = locateWorkingDirectory(map_, cwd_);
  if (place_.drive != 0) {
    currentDrive_ = place_.drive;
  } else {
    const std::vector<int> drives = map_.drives();
    currentDrive_ = drives.empty() ? kDriveC : drives.front();
  }
}

std::optional<SpaceFigures> HostDrives::spaceOf(const std::string& dir, char letter) {
  return query_.space(letter != 0 ? letter - 'A' + 1 : 0, dir);
}

std::optional<SpaceFigures> HostDrives::spaceHereOf(const std::string& dir, char letter) {
  return query_.spaceHere(letter != 0 ? letter - 'A' + 1 : 0, dir);
}

std::optional<std::string> HostDrives::labelOf(const std::string& dir, char letter) {
  return query_.label(letter != 0 ? letter - 'A' + 1 : 0, dir);
}

HostDrives::PathDrive HostDrives::driveHolding(std::string_view path) {
  const std::string absolute = normalizeDirectory(
      path.starts_with('/') ? std::string(path) : cwd_ + "/" + std::string(path));
  PathDrive answer;
  try {
    answer.directory = query_.space(0, absolute).has_value();
  } catch (const RunTimeError&) {
    answer.directory = true;  // there, but not answering: its drive will say so
  }
  if (answer.directory) answer.drive = locateWorkingDirectory(map_, absolute).drive;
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

std::optional<DriveSpace> HostDrives::diskFree(int drive) {
  drive = resolveDrive(drive);
  if (!map_.has(drive)) return std::nullopt;
  const auto figures = query_.space(drive, *map_.directory(drive));
  if (!figures) return std::nullopt;
  return driveSpaceFrom(*figures);
}

LabelAnswer HostDrives::volumeLabel(int drive) {
  drive = resolveDrive(drive);
  if (!map_.has(drive)) return {kPathNotFound, ""};
  const auto label = query_.label(drive, *map_.directory(drive));
  if (!label) return {kPathNotFound, ""};
  std::string name = labelInFindFirstForm(*label);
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
