// Reading the profile file that SPACETAB_MACHINE names. The bytes come from the host's reader
// (the file-system helper, within its bound, a regular file only); the parsing is
// parseProfile's. The simulated PC itself never touches the host's file system.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "platform/sim/profile.h"

namespace spt::sim {

/// A profile is a few hundred bytes; anything above this is not one.
inline constexpr size_t kMaxProfileBytes = 64 * 1024;

/// What the host's reader gives: the file's bytes, or why there are none ("not a regular file",
/// "larger than 65536 bytes", the system's message, "its file system does not answer").
struct ProfileText {
  std::optional<std::string> text;
  std::string reason;
};
/// Reads at most `most` bytes of the file at path, never opening anything but a regular file.
using ProfileReader = std::function<ProfileText(const std::string& path, size_t most)>;

/// Reads the profile at path through read and parses it. A file that cannot be read gives
/// "PATH: cannot be read: REASON".
ParsedProfile loadProfile(const std::string& path, const ProfileReader& read);

}  // namespace spt::sim
