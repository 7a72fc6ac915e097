// The SIGXFSZ of a write beyond the file size limit (ulimit -f), held back so that the write
// fails with EFBIG instead of ending the program. For every stream: the screen's text, the
// listings and the lines on standard error.
#pragma once

#include <signal.h>

namespace spt::host {

/// Holds back, on this thread and for its lifetime, the SIGXFSZ that a write beyond the file
/// size limit (ulimit -f) brings, so that the write fails with EFBIG and is reported like any
/// other write error. The signal the kernel sent for this process's own write is dropped at the
/// end; a SIGXFSZ sent from outside meanwhile acts as it would have. Safe in a signal handler.
class FileSizeSignalHeld {
 public:
  FileSizeSignalHeld() noexcept;
  ~FileSizeSignalHeld();
  FileSizeSignalHeld(const FileSizeSignalHeld&) = delete;
  FileSizeSignalHeld& operator=(const FileSizeSignalHeld&) = delete;

 private:
  sigset_t before_{};
};

}  // namespace spt::host
