// The screen's form of a long directory: whole components kept where they fit. Text only.
#include "platform/host/drives/dos_drives.h"

namespace spt::host {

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

}  // namespace spt::host
