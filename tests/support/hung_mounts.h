// Hung FUSE mounts for end-to-end tests: file systems that never answer, made by the fixture
// spt_hung_fuse in a private mount namespace of the test's own, around a shell command.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace spt::test {

enum class Hang {
  kNeverRead,          ///< the device is never read: a question waits for the file system's start
  kReadNeverAnswered,  ///< started, every request read and left unanswered (unkillable waits)
};

/// The kind by name, in test names and failures.
inline const char* nameOf(Hang hang) {
  return hang == Hang::kNeverRead ? "NeverRead" : "ReadNeverAnswered";
}
inline void PrintTo(Hang hang, std::ostream* os) {
  *os << nameOf(hang);
}

/// Why hung mounts cannot be made here (not root, no unshare, no /dev/fuse); nullopt when they
/// can.
std::optional<std::string> whyNoHungMounts();

/// The shell words that make each of dirs (absolute) and mount a hung file system there, in a
/// private mount namespace, run command in it, and end the mounts; the status is the command's,
/// 125 when the mounts could not be made.
std::string withHungMounts(const std::vector<std::string>& dirs, Hang hang,
                           const std::string& command);

}  // namespace spt::test
