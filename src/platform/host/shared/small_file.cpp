// Reads a small file whole (or its start): its type from an O_PATH descriptor first, the same
// file reopened through /proc for reading, read to the end or the cap (again after a signal).
#include "platform/host/shared/small_file.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace spt::host {
namespace {

bool under(const std::string& path, const char* tree) {
  const std::string_view p(path), t(tree);
  return p.starts_with(t) && (p.size() == t.size() || p[t.size()] == '/');
}

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// "64 MiB", "1 KiB", "100 bytes".
std::string amount(size_t bytes) {
  if (bytes >= 1024 * 1024 && bytes % (1024 * 1024) == 0)
    return std::to_string(bytes / (1024 * 1024)) + " MiB";
  if (bytes >= 1024 && bytes % 1024 == 0) return std::to_string(bytes / 1024) + " KiB";
  return std::to_string(bytes) + " bytes";
}

// Whether text holds the first entry's end, or a whole line that starts with line.
bool entryRead(std::string_view text, std::string_view line) {
  if (text.find("\n\n") != std::string_view::npos) return true;
  const size_t start = text.starts_with(line) ? 0 : text.find("\n" + std::string(line));
  return start != std::string_view::npos && text.find('\n', start + 1) != std::string_view::npos;
}

// Reads file to its end, a piece at a time, or as far as until asks.
Result<std::string> readOpened(int file, size_t cap, bool cutAtCap, const ReadUntil& until) {
  std::string text;
  char block[16384];
  const size_t piece = std::min(until.piece, sizeof block);
  for (;;) {
    // One byte past the cap tells a file of exactly cap bytes from a longer one.
    const size_t left = cap - text.size();
    const size_t room = left >= piece ? piece : left + 1;
    const ssize_t n = read(file, block, room);
    if (n > 0) {
      if (size_t(n) > left) {
        if (!cutAtCap) return Failed{failure::kTooLarge};
        text.append(block, left);
        return text;
      }
      text.append(block, size_t(n));
      if (!until.line.empty() && entryRead(text, until.line)) return text;
    } else if (n == 0) {
      return text;
    } else if (errno != EINTR) {
      return Failed{errno};  // half a file would read as a shorter, wrong one
    }
  }
}

Result<std::string> readFile(const std::string& path, size_t cap, bool cutAtCap,
                             const ReadUntil& until) {
  const bool kernel = under(path, "/proc") || under(path, "/sys");
  const Descriptor named(open(path.c_str(), O_PATH | O_CLOEXEC));
  if (named.get() < 0) return Failed{errno};
  struct stat info {};
  if (fstat(named.get(), &info) != 0) return Failed{errno};
  if (!S_ISREG(info.st_mode)) return Failed{failure::kNotRegular};
  if (kernel) {
    // A file named there that lies elsewhere (a tmpfs over /proc) is no kernel's answer.
    struct statfs fs {};
    if (fstatfs(named.get(), &fs) != 0) return Failed{errno};
    if (fs.f_type != PROC_SUPER_MAGIC && fs.f_type != SYSFS_MAGIC)
      return Failed{failure::kNotKernel};
  }
  const std::string again = "/proc/self/fd/" + std::to_string(named.get());
  const Descriptor file(open(again.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (file.get() < 0) return Failed{errno};
  return readOpened(file.get(), cap, cutAtCap, until);
}

}  // namespace

Result<std::string> readRegularFile(const std::string& path, size_t cap, bool cutAtCap) {
  return readFile(path, cap, cutAtCap, {});
}

std::string failureReason(int error, size_t cap) {
  switch (error) {
    case 0:
      return "";
    case failure::kNotRegular:
      return "not a regular file";
    case failure::kNotKernel:
      return "not on the kernel's proc or sysfs file system";
    case failure::kTooLarge:
      return "larger than " + amount(cap);
    default:
      break;
  }
  return std::generic_category().message(error);
}

std::optional<std::string> readSmallFile(const std::string& path, size_t most,
                                         const ReadUntil& until) {
  Result<std::string> file = readFile(path, most, true, until);
  if (!file) return std::nullopt;
  return std::move(*file);
}

}  // namespace spt::host
