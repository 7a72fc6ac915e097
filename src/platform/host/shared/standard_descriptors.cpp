// The standard descriptors at the start: fcntl to see which are closed, open and dup2 to fill
// them. Nothing is written.
#include "platform/host/shared/standard_descriptors.h"

#include <fcntl.h>
#include <unistd.h>

namespace spt::host {

void openMissingStandardDescriptors() noexcept {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0) continue;
    // A descriptor that can be neither read nor written holds the place of standard output, so
    // that writing it is a write error (spt --list >&-), as it is for df; and of the others where
    // there is no /dev/null (a private /dev), so that reading it is an end of input.
    int opened = fd == 1 ? -1 : open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened < 0) opened = open("/", O_PATH | O_DIRECTORY);
    if (opened >= 0 && opened != fd) {
      dup2(opened, fd);
      ::close(opened);
    }
  }
}

}  // namespace spt::host
