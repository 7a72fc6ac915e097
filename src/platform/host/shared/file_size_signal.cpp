// Holding back the SIGXFSZ of the program's own writes.
#include "platform/host/shared/file_size_signal.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <ctime>

namespace spt::host {
namespace {

sigset_t fileSizeSignal() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGXFSZ);
  return set;
}

}  // namespace

FileSizeSignalHeld::FileSizeSignalHeld() noexcept {
  const sigset_t xfsz = fileSizeSignal();
  pthread_sigmask(SIG_BLOCK, &xfsz, &before_);
}

FileSizeSignalHeld::~FileSizeSignalHeld() {
  const sigset_t xfsz = fileSizeSignal();
  const timespec now{0, 0};
  bool fromOutside = false;
  siginfo_t info{};
  // The kernel sends it for a write as if this process had sent it to itself.
  while (sigtimedwait(&xfsz, &info, &now) == SIGXFSZ)
    if (!(info.si_code == SI_KERNEL || (info.si_code == SI_USER && info.si_pid == getpid())))
      fromOutside = true;
  pthread_sigmask(SIG_SETMASK, &before_, nullptr);
  if (fromOutside) kill(getpid(), SIGXFSZ);
}

}  // namespace spt::host
