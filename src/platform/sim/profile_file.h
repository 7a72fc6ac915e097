// Reading the profile file that SPACETAB_MACHINE names. The one place the simulated PC touches the
// host's file system; the parsing itself is parseProfile's.
#pragma once

#include <cstddef>
#include <string>

#include "platform/sim/profile.h"

namespace spt::sim {

/// The exit status of a run that stops at a faulty profile (its message on standard error, nothing
/// drawn). A free-space exit status can be 2 as well; the message tells the two apart.
inline constexpr int kBadProfileStatus = 2;
/// A profile is a few hundred bytes; anything above this is not one.
inline constexpr size_t kMaxProfileBytes = 64 * 1024;

/// Reads and parses the regular file at path. Never blocks on a FIFO or device. A file that
/// cannot be read gives "PATH: cannot be read: REASON".
ParsedProfile loadProfile(const std::string& path);

}  // namespace spt::sim
