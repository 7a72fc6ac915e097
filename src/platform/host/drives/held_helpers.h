// The helpers that runs left behind on file systems that did not answer, each held by the
// kernel until its file system answers (a FUSE request its daemon has read, a hard NFS mount),
// recorded so that later runs do not add one more on the same file system every time: a file
// in the user's runtime directory, one line per helper (its PID, its start time, the unique ID
// of the mount it is held on), written only by a run that leaves one behind.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace spt::host {

class HeldHelpers {
 public:
  /// The record's name in the runtime directory.
  static constexpr const char* kFileName = "spt-held-helpers";
  /// Lines kept at most: the newest.
  static constexpr size_t kMostLines = 4096;

  /// runtimeDirectory: $XDG_RUNTIME_DIR. Unset, not absolute, or not safe (not a directory of
  /// this user's own, or one others may write to): no record is read or written.
  explicit HeldHelpers(std::optional<std::string> runtimeDirectory);

  /// Whether there is a record to read and write.
  bool kept() const { return path_.has_value(); }
  /// Whether a helper an earlier run left behind is still held on the mount (its unique ID):
  /// the process is there, with the start time recorded.
  bool held(uint64_t mount);
  /// Records the helpers this run leaves behind (PID, the unique ID of the mount each is held
  /// on), with the earlier ones still there; the file goes once none is.
  void leave(const std::vector<std::pair<pid_t, uint64_t>>& helpers);

 private:
  struct Line {
    pid_t pid = 0;
    uint64_t start = 0;  ///< /proc/PID/stat's start time, in clock ticks since boot
    uint64_t mount = 0;
  };
  /// The record's lines whose helper is still there, read once.
  const std::vector<Line>& live();

  std::optional<std::string> path_;
  std::optional<std::vector<Line>> live_;
};

/// The start time of process pid as /proc/PID/stat gives it; nullopt when it is not there (or
/// has ended and waits to be collected).
std::optional<uint64_t> processStartTime(pid_t pid);

}  // namespace spt::host
