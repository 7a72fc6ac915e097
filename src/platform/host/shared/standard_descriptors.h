// The process's start: the standard descriptors made present before anything else opens one.
#pragma once

namespace spt::host {

/// Fills any of the descriptors 0, 1 and 2 that is closed, so that no descriptor the program
/// opens later (a helper's socket, a file) takes the place of standard input or output: a
/// closed standard output gets the root directory opened as a path only, so that writing it is
/// a write error (EBADF); standard input and error get /dev/null, and the root directory where
/// there is none. A closed standard input then reads as one that has ended. To be called first.
void openMissingStandardDescriptors() noexcept;

}  // namespace spt::host
