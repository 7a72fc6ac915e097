// Hung FUSE mounts for end-to-end tests: file systems that never answer (or answer late), made by
// the fixture spt_hung_fuse in a private mount namespace of the test's own, around a shell
// command.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace spt::test {

enum class Hang {
  kNeverRead,          ///< the device is never read: a question waits for the file system's start
  kReadNeverAnswered,  ///< started, every request read and left unanswered (unkillable waits)
  kAnswersLate,        ///< every request answered kLateAnswerMs after it was read
  kAnswersAfterBound,  ///< the same after kAnswerAfterBound, later than the 2 s bound
};

/// How late a kAnswersLate file system answers each request: under half the bound.
inline constexpr int kLateAnswerMs = 600;
/// How late a kAnswersAfterBound one does.
inline constexpr int kAnswerAfterBoundMs = 3000;

/// The kind by name, in test names and failures.
inline const char* nameOf(Hang hang) {
  switch (hang) {
    case Hang::kNeverRead:
      return "NeverRead";
    case Hang::kReadNeverAnswered:
      return "ReadNeverAnswered";
    case Hang::kAnswersLate:
      return "AnswersLate";
    case Hang::kAnswersAfterBound:
      return "AnswersAfterBound";
  }
  return "?";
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
