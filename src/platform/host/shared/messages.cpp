// Escaping and writing the lines on standard error.
#include "platform/host/shared/messages.h"

#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <system_error>
#include <utility>

#include "platform/host/shared/file_size_signal.h"

namespace spt::host {
namespace {

std::mutex& deferredLock() {
  static std::mutex lock;
  return lock;
}
std::vector<std::string>& deferred() {
  static std::vector<std::string> lines;
  return lines;
}

}  // namespace

void printMessage(std::string_view line) noexcept {
  try {
    // The names in a message are escaped where it is made; this is the net for the rest.
    std::string out = escapeControls(line, Backslash::kKept);
    out += '\n';
    // Standard error on a file over ulimit -f: the line is lost, the run goes on.
    const FileSizeSignalHeld held;
    const char* data = out.data();
    size_t left = out.size();
    while (left > 0) {
      const ssize_t n = ::write(2, data, left);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;  // nowhere to say it
      data += n;
      left -= size_t(n);
    }
  } catch (...) {
    // Out of memory for the message itself: nothing more can be said.
  }
}

void deferMessage(std::string line) {
  std::lock_guard lock(deferredLock());
  // A failure met again and again (every query of a run) is said once.
  for (const std::string& kept : deferred())
    if (kept == line) return;
  deferred().push_back(std::move(line));
}

std::vector<std::string> takeDeferredMessages() {
  std::lock_guard lock(deferredLock());
  return std::exchange(deferred(), {});
}

std::string failureMessage(std::string_view what, int error) {
  return "spt: " + std::string(what) + ": " + std::generic_category().message(error);
}

}  // namespace spt::host
