// The keyboard: poll(2) on standard input and on a wake-up descriptor that a resume writes to,
// the bytes through the key decoder, a lone Esc let go once the escape timeout has passed.
#include "platform/host/terminal/keyboard.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <string_view>

namespace spt::host {

namespace {

/// How often a wait for a key looks whether the program has come to the foreground again.
constexpr std::chrono::milliseconds kForegroundCheck{100};

KeyDecoder::Source sourceOf(int fd) {
  return isatty(fd) == 1 ? KeyDecoder::Source::kTerminal : KeyDecoder::Source::kStream;
}

}  // namespace

TerminalKeyboard::TerminalKeyboard(Options options, std::function<bool()> mayRead,
                                   std::function<void()> beforeWaiting)
    : options_(options),
      mayRead_(std::move(mayRead)),
      beforeWaiting_(std::move(beforeWaiting)),
      decoder_(sourceOf(options.inputFd)) {
  if (fcntl(options_.inputFd, F_GETFD) < 0) inputEnded_ = true;  // no standard input at all
  if (fromTerminal()) wake_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

TerminalKeyboard::~TerminalKeyboard() {
  if (wake_ >= 0) ::close(wake_);
}

void TerminalKeyboard::wake() noexcept {
  if (wake_ < 0) return;
  const uint64_t one = 1;
  if (::write(wake_, &one, sizeof one) < 0) {
  }
}

void TerminalKeyboard::readInput(int timeoutMs) {
  if (inputEnded_) return;
  pollfd fds[2] = {{options_.inputFd, POLLIN, 0}, {wake_, POLLIN, 0}};
  const int ready = poll(fds, wake_ >= 0 ? 2 : 1, timeoutMs);
  if (ready == 0 || (ready < 0 && (errno == EINTR || errno == EAGAIN))) return;
  const pollfd& input = fds[0];
  if (ready > 0 && wake_ >= 0 && (fds[1].revents & POLLIN)) {
    // A resume: the terminal may be another process group's now; the caller looks again.
    uint64_t count = 0;
    if (::read(wake_, &count, sizeof count) < 0) {
    }
    return;
  }
  if (ready > 0 && !mayRead()) return;
  if (ready > 0 && (input.revents & POLLIN)) {
    if (readKey()) return;
  }
  // The end of the input, a hang-up or an error: no key can come any more.
  inputEnded_ = true;
  decoder_.flush();
}

bool TerminalKeyboard::readKey() {
  // A byte at a time: what is typed after the key stays in the terminal for whoever reads next
  // (the shell, once the run has ended). A read of 0 bytes is the end of the input only where
  // poll said there was something to read.
  while (true) {
    char byte = 0;
    const ssize_t n = ::read(options_.inputFd, &byte, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    if (n <= 0) return false;
    decoder_.feed(std::string_view(&byte, 1));
    lastByte_ = Clock::now();
    // Done with a whole key; before one, read on what is already there: the rest of a sequence
    // or a character, or what follows a report that is no key.
    if (decoder_.hasKey() && !decoder_.holding()) return true;
    pollfd more{options_.inputFd, POLLIN, 0};
    if (poll(&more, 1, 0) <= 0 || !(more.revents & POLLIN)) return true;
  }
}

void TerminalKeyboard::flushLoneEscape() {
  if (decoder_.holding() && fromTerminal() && Clock::now() - lastByte_ >= options_.escapeTimeout) {
    decoder_.flush();
  }
}

bool TerminalKeyboard::mayRead() {
  return !fromTerminal() || mayRead_();
}

std::string TerminalKeyboard::pollKey() {
  // A lone Esc whose time is up is a key by itself: nothing typed after it is read as its
  // sequence.
  flushLoneEscape();
  if (!decoder_.hasKey() && mayRead()) {
    readInput(0);
    flushLoneEscape();
  }
  return decoder_.takeKey();
}

bool TerminalKeyboard::waitForKey() {
  if (beforeWaiting_) beforeWaiting_();
  while (!decoder_.hasKey()) {
    if (inputEnded_) return false;
    if (!mayRead()) {
      poll(nullptr, 0, int(kForegroundCheck.count()));
      continue;
    }
    int timeoutMs = -1;
    if (decoder_.holding() && fromTerminal()) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(
          lastByte_ + options_.escapeTimeout - Clock::now());
      timeoutMs = left.count() > 0 ? int(left.count()) : 0;
    }
    readInput(timeoutMs);
    flushLoneEscape();
  }
  return true;
}

}  // namespace spt::host
