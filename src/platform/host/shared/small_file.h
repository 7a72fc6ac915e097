// Small files read whole with plain system calls: the mount table and the kernel's fact files.
// No streams (their locale machinery costs a run more than the reading). Nothing but a regular
// file is ever opened for reading, never a FIFO, a device or a terminal; a name under /proc or
// /sys only when it lies on the kernel's own file systems; and no read waits or runs past a cap.
// Not for files on mounts that may hang: those are the file-system helper's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/host/shared/failure_codes.h"
#include "platform/result.h"

namespace spt::host {

/// The whole text of the regular file at path, at most cap bytes (counted while reading: the
/// kernel's files report no size). The file is opened with O_PATH, its type read from that
/// descriptor, and only then that same file opened for reading through /proc/self/fd, without
/// blocking: nothing can be swapped in between. cutAtCap: a longer file gives its first cap
/// bytes instead of failing. Fails with the errno of the open or the read, failure::kNotRegular
/// (a directory, FIFO, socket or device: never opened for reading), failure::kNotKernel (under
/// /proc or /sys, but on no proc or sysfs file system) or failure::kTooLarge.
Result<std::string> readRegularFile(const std::string& path, size_t cap, bool cutAtCap = false);

/// Why readRegularFile failed (its error()), as the end of a message ("not a regular file", the
/// system's message, "larger than 64 MiB").
std::string failureReason(int error, size_t cap);

/// How much of a fact file is read at most: a longer one is cut there.
inline constexpr size_t kFactFileCap = 1024 * 1024;

/// Where a read of a file of entries may stop before the end: at the first entry's end (a blank
/// line) or once a whole line of it starts with line, reading piece bytes a call. The kernel
/// makes some files (/proc/cpuinfo) as they are read, so their start costs less than the whole.
struct ReadUntil {
  std::string_view line;  ///< "": to the end
  size_t piece = 16384;
};

/// The file's text, or its first `most` bytes, as readRegularFile reads it; nullopt when it
/// cannot be read.
std::optional<std::string> readSmallFile(const std::string& path, size_t most = kFactFileCap,
                                         const ReadUntil& until = {});

}  // namespace spt::host
