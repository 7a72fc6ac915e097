// The devices below the program: the PC timer tick, the keyboard, the bell and the display that
// shows the video memory. Abstract so the Linux terminal and the simulated PC can both stand here.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace spt {

/// One PC timer tick: 65,536 / 1,193,180 s, about 54.93 ms.
inline constexpr std::chrono::nanoseconds kTickLength{54'925'493};  // 54,925,493.2
/// Ticks in a day as the BIOS counts them (the count runs 0 .. 1,573,039).
inline constexpr uint32_t kTicksPerDay = 1'573'040;

/// What runs on the timer's flow: told how many ticks have passed since it last ran (1 at first),
/// it does their work and returns how many more ticks may pass before it has something to do
/// (at least 1). A source may run it at every tick all the same.
using TickHandler = std::function<uint32_t(uint32_t ticks)>;

class TickSource {
 public:
  virtual ~TickSource() = default;
  /// The BIOS time-of-day count: ticks since local midnight, 0 .. kTicksPerDay - 1.
  virtual uint32_t ticksSinceMidnight() = 0;
  /// Sleeps until the tick count next changes. Never spins.
  virtual void waitForNextTick() = 0;
  /// Sleeps until the tick count has changed n times (0: returns at once). Never spins; a real
  /// clock may sleep through them in one go.
  virtual void waitForTicks(uint32_t n) {
    for (uint32_t i = 0; i < n; ++i)
      waitForNextTick();
  }
  /// Installs the handler run on the timer's own flow, first one tick from now and then when it
  /// asks; an empty handler removes it. When removal returns, the old handler is not running and
  /// never runs again.
  virtual void setTickHandler(TickHandler handler) = 0;
  /// Paces a screen effect: the main flow pauses this long. A simulated clock returns at once.
  virtual void pause(std::chrono::microseconds duration) = 0;
};

class Keyboard {
 public:
  virtual ~Keyboard() = default;
  /// The next key without waiting, consumed: "" when none is waiting, one code page 437
  /// character, or two characters (code 0 and the PC scan code) for a key without a character.
  virtual std::string pollKey() = 0;
  /// Sleeps until a key is waiting (true) or no key can ever come, because input ended (false).
  virtual bool waitForKey() = 0;
};

class Bell {
 public:
  virtual ~Bell() = default;
  /// The standard short beep; nothing when there is nothing to ring.
  virtual void beep() = 0;
};

/// The keyboard of a run nobody watches: no key ever comes, and input has ended.
class NoKeyboard : public Keyboard {
 public:
  std::string pollKey() override { return ""; }
  bool waitForKey() override { return false; }
};

/// A bell nobody hears.
class NoBell : public Bell {
 public:
  void beep() override {}
};

/// What shows the video memory to the user (a terminal, or nothing in tests).
class Display {
 public:
  virtual ~Display() = default;
  /// The screen as it stands now is the run's final screen: output that is not a terminal gets
  /// it as text when the display closes. Called before the exit effect.
  virtual void keepFinalScreen() = 0;
  /// Draws the last frame and gives the terminal back as it was found. Idempotent.
  virtual void close() = 0;
  /// The banner starts running (true) or has ended: a display one row short of the screen shows
  /// the banner's row in place of the one above it meanwhile. Nothing by default.
  virtual void bannerRunning(bool running) { static_cast<void>(running); }
};

}  // namespace spt
