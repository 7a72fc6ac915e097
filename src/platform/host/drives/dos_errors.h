// What a host errno met on a drive means to DOS: an absence (no such file or directory there),
// or the DOS error a drive's question raises.
#pragma once

#include <cstdint>

namespace spt::host {

/// Whether err only means that there is no such file or directory here (ENOENT, ENOTDIR,
/// EACCES, ...).
bool isAbsence(int err) noexcept;

/// The DOS error number for a host errno met on a drive (or failure::kNoAnswer): 71 when the
/// medium or server is not there or does not answer, 72 for a medium of the wrong kind, 57 for
/// any other failure. 0 for an absence. The one place a host failure becomes a DOS error.
int16_t dosErrorFor(int hostErrno) noexcept;

/// For a drive's question: returns when err only means that there is no such file or
/// directory (the drive is then none); raises its DOS error otherwise, and names a resource
/// failure (no descriptor, no memory) on standard error too.
void raiseUnlessAbsent(int err);

}  // namespace spt::host
