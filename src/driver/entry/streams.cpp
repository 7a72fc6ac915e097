// Standard output and standard error for the modes: the platform's escaped message writer, the
// output written whole or its failure said.
#include "driver/entry/streams.h"

#include <cerrno>
#include <csignal>
#include <cstdio>

#include "driver/exit_status.h"
#include "platform/host/shared/file_size_signal.h"
#include "platform/host/shared/messages.h"
#include "platform/host/terminal/signals.h"

namespace spt::entry {

void sayError(std::string_view text) {
  host::printMessage(text);
}

void sayDeferredMessages() {
  for (const std::string& message : host::takeDeferredMessages())
    sayError(message);
}

// A variable with thousands of bad entries must not flood standard error.
void sayEnvironmentMessages(const std::vector<std::string>& messages) {
  constexpr size_t kShown = 10;
  for (size_t i = 0; i < messages.size() && i < kShown; ++i)
    sayError(messages[i]);
  if (messages.size() > kShown)
    sayError("spt: " + std::to_string(messages.size() - kShown) +
             " more messages about the environment not shown");
}

int badUsage(const std::string& message) {
  sayError(message);
  return kUsageErrorStatus;
}

// A failed write of the output, as for the screen: a reader that has gone ends it quietly as
// SIGPIPE would; anything else is said, with status 3.
int writeOutput(const std::string& text) {
  OutputPieces out;
  out.write(text);
  return out.finish();
}

void OutputPieces::write(std::string_view piece) {
  if (error_ != 0 || piece.empty()) return;
  const host::FileSizeSignalHeld held;  // a file over ulimit -f is a write error too
  errno = 0;
  if (std::fwrite(piece.data(), 1, piece.size(), stdout) != piece.size())
    error_ = errno != 0 ? errno : EIO;
}

int OutputPieces::finish() {
  {
    // Flushed after a failed piece too, so that the exit has nothing left to write.
    const host::FileSizeSignalHeld held;
    errno = 0;
    const bool flushed = std::fflush(stdout) == 0;
    if (flushed && error_ == 0) return kDoneStatus;
    if (error_ == 0) error_ = errno != 0 ? errno : EIO;
  }
  if (error_ == EPIPE && host::endsTheProgram(SIGPIPE)) host::endBySignal(SIGPIPE);
  sayError(host::failureMessage("write error", error_));
  return kWriteErrorStatus;
}

}  // namespace spt::entry
