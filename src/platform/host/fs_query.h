// The questions the program asks a file system (free space, volume label, whether a file can be
// read, the file's bytes), asked of a helper process and each answered within a bound. A file
// system that does not answer in time raises 71; a host error raises its DOS error number.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/files.h"
#include "platform/host/dos_names.h"

namespace spt::host {

/// A file system's own counts, as statvfs gives them.
struct SpaceFigures {
  uint64_t availableBlocks = 0;  ///< f_bavail: free for an ordinary user (df's Avail)
  uint64_t totalBlocks = 0;      ///< f_blocks
  uint64_t fragmentSize = 0;     ///< f_frsize: the unit of the counts
  uint64_t freeBlocks = 0;       ///< f_bfree: free for root, reserved blocks included
};

/// The DOS error number for a host errno met on a drive: 71 when the medium or server is not
/// there, 72 for a medium of the wrong kind, 57 for any other failure. 0 for the errors that only
/// mean "no such file or directory here" (ENOENT, ENOTDIR, EACCES, ...).
int16_t dosErrorFor(int hostErrno) noexcept;

class HelperProcess;
struct FrameHeader;

class FsQuery {
 public:
  /// bound: how long one question may take before its drive counts as not ready.
  explicit FsQuery(std::chrono::milliseconds bound);
  ~FsQuery();
  FsQuery(const FsQuery&) = delete;
  FsQuery& operator=(const FsQuery&) = delete;

  /// Starts the helper that answers the questions, if none is waiting; the first question does
  /// it otherwise. One helper answers every question until one of them is late: that helper is
  /// let go of and the next question starts another. Raises 71 when no process can be started.
  void prepare();

  // stall, a testing aid: the question goes to a helper that never answers, as a hung mount.

  /// The counts of the file system holding dir; nullopt when dir does not exist or is no
  /// directory.
  std::optional<SpaceFigures> space(const std::string& dir, bool stall = false);
  /// The label of the file system holding dir, as the host has it (UTF-8); "" when it has none;
  /// nullopt when dir does not exist or is no directory.
  std::optional<std::string> label(const std::string& dir, bool stall = false);
  /// Whether the plan leads to a regular file that opens for reading. Never opens anything else.
  bool canRead(const LookupPlan& plan, bool stall = false);
  /// The file's bytes, read by the helper and passed on in blocks; nullptr when it cannot be
  /// opened. Reading raises 71 when a block does not come within the bound, 57 on a read error.
  std::unique_ptr<ByteSource> open(const LookupPlan& plan, bool stall = false);

  struct Helpers;

 private:
  /// Sends a question to the waiting helper (a new one when none waits) and hands it over.
  std::unique_ptr<HelperProcess> ask(uint32_t kind, std::string_view request);
  /// The one-frame answer; the helper waits for the next question again.
  FrameHeader answer(std::unique_ptr<HelperProcess> helper, std::string& payload);

  std::chrono::milliseconds bound_;
  std::shared_ptr<Helpers> helpers_;
};

}  // namespace spt::host
