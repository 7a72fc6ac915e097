// Reads a small file whole (or its start): open, read to the end (again after a signal), close.
#include "platform/host/shared/small_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace spt::host {

std::optional<std::string> readSmallFile(const std::string& path, size_t most) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string text;
  char block[16384];
  while (text.size() < most) {
    const ssize_t n = read(fd, block, std::min(sizeof block, most - text.size()));
    if (n > 0) {
      text.append(block, size_t(n));
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      close(fd);
      return std::nullopt;  // half a file would read as a shorter, wrong one
    }
  }
  close(fd);
  return text;
}

}  // namespace spt::host
