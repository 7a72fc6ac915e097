// The keyboard of the terminal (or the bytes of a pipe or file on standard input) as POLLKEY
// keys. Changes no terminal mode: the terminal sets them and says when keys may be read.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "platform/devices.h"
#include "platform/host/terminal/key_decoder.h"

namespace spt::host {

class TerminalKeyboard : public Keyboard {
 public:
  struct Options {
    int inputFd = 0;
    std::chrono::milliseconds escapeTimeout{kEscapeTimeoutMs};
  };

  /// mayRead: asked before input is read; false while the terminal is not the program's (a
  /// read in the background would stop it, or take the shell's keys). beforeWaiting: called
  /// when the main flow is about to wait for a key. Both run on the main flow.
  TerminalKeyboard(Options options, std::function<bool()> mayRead,
                   std::function<void()> beforeWaiting);
  ~TerminalKeyboard() override;
  TerminalKeyboard(const TerminalKeyboard&) = delete;
  TerminalKeyboard& operator=(const TerminalKeyboard&) = delete;

  /// Whether standard input is a terminal (escape sequences decoded) rather than a stream.
  bool fromTerminal() const { return decoder_.source() == KeyDecoder::Source::kTerminal; }

  /// The program was resumed: a wait for a key that began in the foreground looks again whether
  /// it may read on. Safe on any thread.
  void wake() noexcept;

  std::string pollKey() override;
  bool waitForKey() override;

 private:
  using Clock = std::chrono::steady_clock;

  /// Reads what input is waiting, waiting up to timeoutMs (-1: no limit) for some.
  void readInput(int timeoutMs);
  /// Reads the bytes of one key, and none past it; false at the end of the input.
  bool readKey();
  void flushLoneEscape();
  bool mayRead();

  Options options_;
  std::function<bool()> mayRead_;
  std::function<void()> beforeWaiting_;
  KeyDecoder decoder_;
  bool inputEnded_ = false;
  int wake_ = -1;  // an eventfd that a resume writes to, so that a wait for a key looks again
  Clock::time_point lastByte_{};
};

}  // namespace spt::host
