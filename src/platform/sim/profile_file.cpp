// The profile file from the host: read by the host's reader, then parsed, every failure named
// with the path.
#include "platform/sim/profile_file.h"

#include "platform/text.h"

namespace spt::sim {

ParsedProfile loadProfile(const std::string& path, const ProfileReader& read) {
  ProfileText file = read(path, kMaxProfileBytes);
  if (!file.text) return {std::nullopt, escapeControls(path) + ": cannot be read: " + file.reason};
  return parseProfile(*file.text, path);
}

}  // namespace spt::sim
