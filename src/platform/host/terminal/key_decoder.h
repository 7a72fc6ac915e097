// Terminal input bytes to POLLKEY keys: UTF-8 to code page 437, and the escape sequences of the
// cursor, editing and function keys to code 0 and the PC scan code. Pure: no I/O, no clock;
// the caller decides when a held escape has waited long enough.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "platform/utf8.h"

namespace spt::host {

/// How long a lone ESC waits for the rest of a sequence. Terminals send a key's sequence in one
/// write; 50 ms also covers a sequence split by a slow remote link, and is too short to notice.
inline constexpr int kEscapeTimeoutMs = 50;

class KeyDecoder {
 public:
  enum class Source {
    kTerminal,  ///< a keyboard: escape sequences decoded, Backspace (127) as the PC's 8
    kStream,    ///< a pipe or file: every byte is a key (UTF-8 decoded), a line end is Enter
  };

  explicit KeyDecoder(Source source) : source_(source) {}

  /// Decodes bytes; complete keys are queued, an incomplete sequence is held.
  void feed(std::string_view bytes);
  /// Whether bytes are held that may still become part of a longer key.
  bool holding() const { return state_ != State::kGround; }
  /// The held bytes become keys as they stand: after the escape timeout, or at the end of input.
  void flush();

  Source source() const { return source_; }
  bool hasKey() const { return !keys_.empty(); }
  /// The oldest key ("" when none): one code page 437 character, or code 0 and a scan code.
  std::string takeKey();

 private:
  enum class State : uint8_t { kGround, kUtf8, kEscape, kCsi, kSs3, kConsoleF };

  void byte(uint8_t b);
  void ground(uint8_t b);
  void finishCsi(uint8_t final);
  void finishSs3(uint8_t final);
  void key(uint8_t code) { keys_.emplace_back(1, char(code)); }
  void scan(uint8_t code);
  void abandonSequence();

  Source source_;
  State state_ = State::kGround;
  std::deque<std::string> keys_;
  utf8::Reader utf8_;  // a character in progress
  // escape sequence in progress: the bytes after "ESC [" or "ESC O"
  std::string params_;
  bool afterReturn_ = false;  // stream: a line feed right after a carriage return is the same end
};

}  // namespace spt::host
