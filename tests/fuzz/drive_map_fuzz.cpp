// Fuzzes the SPACETAB_DRIVES parser and the name-only path work behind it: pure text, no file
// system is touched. Every drive named is absolute and normal, a message never carries a control
// byte, and the working directory lands on the drive that holds it most closely.
//
// Input: the SPACETAB_DRIVES text; after a NUL byte, a working directory to place in the map.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "platform/host/drives/drive_map.h"

namespace spt {
namespace {

// The map as a drive list: "C=/;D=/home".
std::string describe(const host::DriveMap& map) {
  std::string out;
  for (int d : map.drives()) {
    if (!out.empty()) out += ';';
    out += char('A' + d - 1);
    out += '=';
    out += *map.directory(d);
  }
  return out;
}

bool isNormal(std::string_view path) {
  if (path == "/") return true;
  if (!path.starts_with('/') || path.ends_with('/')) return false;
  for (std::string_view bad : {"//", "/./", "/../"}) {
    if (path.find(bad) != std::string_view::npos) return false;
  }
  return !path.ends_with("/.") && !path.ends_with("/..");
}

void checkNormalize(std::string_view path) {
  const std::string normal = host::normalizeDirectory(path);
  fuzz::require(isNormal(normal), "normalizeDirectory left a path that is not normal", normal);
  fuzz::require(host::normalizeDirectory(normal) == normal, "normalizeDirectory twice", normal);
}

void checkWorkingPlace(const host::DriveMap& map, std::string_view cwd) {
  const host::WorkingPlace place = host::locateWorkingDirectory(map, cwd);
  const std::string here = host::normalizeDirectory(cwd);
  if (place.drive == 0) {
    fuzz::require(place.below.empty(), "components below no drive");
    for (int d : map.drives()) {
      const std::string& dir = *map.directory(d);
      const bool holds = dir == "/" || here == dir || here.starts_with(dir + "/");
      fuzz::require(!cwd.starts_with('/') || !holds, "a drive holds it, none was found", dir);
    }
    return;
  }
  fuzz::require(map.has(place.drive), "the working place is on no drive");
  std::string rebuilt = *map.directory(place.drive);
  for (const std::string& part : place.below) {
    fuzz::require(!part.empty() && part.find('/') == std::string::npos, "a component", part);
    if (!rebuilt.ends_with('/')) rebuilt += '/';
    rebuilt += part;
  }
  fuzz::require(rebuilt == here, "the drive and the components are not the directory", here);
  // No other drive holds it more closely.
  const size_t held = map.directory(place.drive)->size();
  for (int d : map.drives()) {
    const std::string& dir = *map.directory(d);
    const bool holds = dir == "/" || here == dir || here.starts_with(dir + "/");
    fuzz::require(!holds || dir.size() <= held, "a drive holds it more closely", dir);
  }
}

}  // namespace
}  // namespace spt

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace spt;
  const fuzz::TwoParts input = fuzz::splitAtNul(data, size);
  const std::string_view list = input.first;
  const std::string_view cwd = input.second.value_or("/home/user/src");

  const host::DriveMapResult result = host::parseDriveList(list);
  for (const std::string& message : result.messages) {
    for (char c : message)
      fuzz::require(uint8_t(c) >= 0x20 && uint8_t(c) != 0x7F, "a control byte in a message",
                    message);
  }
  for (int d : result.map.drives()) {
    const std::string& dir = *result.map.directory(d);
    fuzz::require(isNormal(dir), "a drive's directory is not normal", dir);
    fuzz::require(dir.find(';') == std::string::npos, "a ';' in a directory", dir);
  }
  // Every entry that is not a drive has its message.
  size_t entries = 0;
  for (size_t pos = 0; pos <= list.size();) {
    const size_t end = std::min(list.find(';', pos), list.size());
    if (list.substr(pos, end - pos).find_first_not_of(" \t") != std::string_view::npos) ++entries;
    pos = end + 1;
  }
  fuzz::require(result.map.drives().size() + result.messages.size() == entries,
                "entries neither mapped nor reported");
  // What describe() gives reads back as the same map, unless a directory ends in a blank
  // (blanks around a directory do not count when it is read).
  bool blankEnd = false;
  for (int d : result.map.drives())
    blankEnd |= result.map.directory(d)->ends_with(' ') || result.map.directory(d)->ends_with('\t');
  if (!blankEnd) {
    const host::DriveMapResult again = host::parseDriveList(describe(result.map));
    fuzz::require(again.messages.empty() && again.map.directories == result.map.directories,
                  "describe() does not read back", describe(result.map));
  }

  checkNormalize(list);
  checkNormalize(cwd);
  checkWorkingPlace(result.map, cwd);
  return 0;
}
