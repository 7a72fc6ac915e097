// Devices of the simulated PC that tests drive by hand: ticks that advance on demand (so nothing
// sleeps), a scripted keyboard, a bell that counts, files and environment in memory, a display
// that shows nothing. Deterministic; no I/O.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/devices.h"
#include "platform/files.h"

namespace spt::sim {

/// A tick count that moves only when the program waits (or a test advances it). The tick handler
/// runs on the caller's flow at every tick (one tick at a time, whatever it asks), before the
/// count moves on.
class ManualTicks : public TickSource {
 public:
  explicit ManualTicks(uint32_t startTick = 0) : now_(startTick % kTicksPerDay) {}

  uint32_t ticksSinceMidnight() override { return now_; }
  void waitForNextTick() override { advance(1); }
  void setTickHandler(TickHandler handler) override { handler_ = std::move(handler); }
  void pause(std::chrono::microseconds duration) override { paused_ += duration; }

  /// Runs n ticks: for each, the handler (as the timer interrupt would) and then the count moves.
  void advance(uint32_t n);

  bool handlerInstalled() const { return bool(handler_); }
  /// Total time the main flow asked to pause (effects' pacing).
  std::chrono::microseconds paused() const { return paused_; }
  /// Ticks that have passed since construction.
  uint64_t elapsed() const { return elapsed_; }

 private:
  uint32_t now_;
  uint64_t elapsed_ = 0;
  TickHandler handler_;
  std::chrono::microseconds paused_{0};
};

/// Keys given in advance; a key can be held back until the keyboard has been polled a number of
/// times. When no key is left, input has ended: waitForKey() returns false at once.
class ScriptedKeyboard : public Keyboard {
 public:
  /// key: one character, or "\0" followed by a scan code.
  void addKey(std::string key, int afterPolls = 0);
  /// Each character of text as a key, then Enter (code 13).
  void typeLine(std::string_view text);

  std::string pollKey() override;
  bool waitForKey() override;

  bool empty() const { return keys_.empty(); }

 private:
  struct Pending {
    std::string key;
    int afterPolls;
  };
  std::deque<Pending> keys_;
  int polls_ = 0;
};

class CountingBell : public Bell {
 public:
  void beep() override { ++beeps_; }
  int beeps() const { return beeps_; }

 private:
  int beeps_ = 0;
};

/// Files by DOS name, compared without regard to case. A name can be made to raise an error.
class MemoryFiles : public FileSystem {
 public:
  void add(std::string dosName, std::string contents);
  /// Every access to this name raises RunTimeError(code).
  void fail(std::string dosName, int16_t code);

  bool canOpenForReading(std::string_view dosName) override;
  std::unique_ptr<ByteSource> openForReading(std::string_view dosName) override;

  /// The names asked for, in order.
  const std::vector<std::string>& asked() const { return asked_; }

 private:
  const std::string* find(std::string_view dosName);
  std::map<std::string, std::string> files_;  // keyed by upper-cased name
  std::map<std::string, int16_t> failures_;
  std::vector<std::string> asked_;
};

class MapEnvironment : public Environment {
 public:
  void set(std::string name, std::string value) { values_[std::move(name)] = std::move(value); }
  std::optional<std::string> get(std::string_view name) override;

 private:
  std::map<std::string, std::string, std::less<>> values_;
};

class NullDisplay : public Display {
 public:
  void keepFinalScreen() override { ++kept_; }
  void close() override { ++closed_; }
  int kept() const { return kept_; }
  int closed() const { return closed_; }

 private:
  int kept_ = 0;
  int closed_ = 0;
};

}  // namespace spt::sim
