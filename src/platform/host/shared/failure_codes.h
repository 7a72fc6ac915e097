// The host's failures that no errno names, as the code of a Result (result.h): negative, so
// that they stand beside the errnos, which are positive, in one int. The program's own; a
// helper's frames never carry them.
#pragma once

namespace spt::host::failure {

inline constexpr int kNoAnswer = -100;    ///< its file system did not answer within the bound
inline constexpr int kNotRegular = -101;  ///< a directory, FIFO, socket or device: never read
inline constexpr int kNotKernel = -102;   ///< under /proc or /sys, on no proc or sysfs file system
inline constexpr int kTooLarge = -103;    ///< more than the cap

}  // namespace spt::host::failure
