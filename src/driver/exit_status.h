// Every exit status of spt in one place. docs/usage.md's "Exit status" table says what each
// means to a user; a status added here belongs there too. An end by signal n is no constant:
// the signal itself ends the process, and the shell shows 128 + n.
#pragma once

#include <cstdint>

namespace spt {

/// A normal run on the screen ends with its free space: the last drive's free bytes divided by
/// 1000, kept within these two (exitCodeFor), so that it is never 0.
inline constexpr int16_t kLeastFreeSpaceStatus = 1;
inline constexpr int16_t kMostFreeSpaceStatus = 255;

/// --help, --version, --list and --json that wrote their text.
inline constexpr int kDoneStatus = 0;

/// A command line that cannot be run: an unknown option, a second drive, a path on no drive,
/// nothing to list. Its one message on standard error tells it from a run. On a line with
/// --check it is the plugin's UNKNOWN, check::kUnknown (3).
inline constexpr int kUsageErrorStatus = 2;

/// A run that stops at a faulty profile of SPACETAB_MACHINE (its message on standard error,
/// nothing drawn). A free-space status can be 2 as well; the message tells the two apart.
inline constexpr int kBadProfileStatus = 2;

/// A run stopped by an error raised inside the error trap. Normal runs end with 1..255 from the
/// free space, so this one is told apart by its report on standard error.
inline constexpr int kTrapFailureStatus = 3;

/// The screen or the text of a mode could not be written (a full disk, standard output closed).
inline constexpr int kWriteErrorStatus = 3;

namespace check {

/// The plugin statuses of --check.
enum Status : int { kOk = 0, kWarning = 1, kCritical = 2, kUnknown = 3 };

}  // namespace check

}  // namespace spt
