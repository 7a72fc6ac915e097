// The profile file from the host: a regular file of bounded size, read whole, then parsed.
// Opens without blocking so a FIFO or device named by mistake cannot hang the start.
#include "platform/sim/profile_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace spt::sim {
namespace {

ParsedProfile cannotRead(const std::string& path, const std::string& reason) {
  return {std::nullopt, path + ": cannot be read: " + reason};
}

std::string errnoText(int error) {
  return std::generic_category().message(error);
}

class FileCloser {
 public:
  explicit FileCloser(int fd) : fd_(fd) {}
  ~FileCloser() { ::close(fd_); }
  FileCloser(const FileCloser&) = delete;
  FileCloser& operator=(const FileCloser&) = delete;

 private:
  int fd_;
};

}  // namespace

ParsedProfile loadProfile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return cannotRead(path, errnoText(errno));
  FileCloser closer(fd);
  struct stat info {};
  if (::fstat(fd, &info) != 0) return cannotRead(path, errnoText(errno));
  if (!S_ISREG(info.st_mode)) return cannotRead(path, "not a regular file");

  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return cannotRead(path, errnoText(errno));
    if (got == 0) break;
    if (text.size() + size_t(got) > kMaxProfileBytes)
      return cannotRead(path, "larger than " + std::to_string(kMaxProfileBytes) + " bytes");
    text.append(buffer, size_t(got));
  }
  return parseProfile(text, path);
}

}  // namespace spt::sim
