// The live clock on the main screen: every few timer ticks it works the time of day out of the
// tick count and writes its ten cells straight into the video memory, from the timer's own flow.
// The tick handler does integer arithmetic and one cell run only: no allocation, no system call;
// it tells the timer how long it may sleep before the next redraw.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "platform/devices.h"
#include "platform/video_memory.h"

namespace spt {

/// The arguments of CLOCKSETUP; only the low byte of each is used.
struct ClockSpec {
  int interval = 9;   ///< ticks between two redraws, 1-255 (0 behaves as 256)
  int row = 3;        ///< screen row of the clock
  int column = 42;    ///< screen column of its first character
  int attribute = 7;  ///< colour attribute of its ten cells
};

/// Cells the clock occupies: "hh:mm:ssam".
inline constexpr int kClockCells = 10;
using ClockText = std::array<char, kClockCells>;

/// The clock's text for a time-of-day tick count: 12-hour form with "am"/"pm" and a blank for a
/// leading zero of the hour. Only the low 24 bits of ticks count, as the BIOS count is read.
ClockText clockText(uint32_t ticks) noexcept;

class Clock {
 public:
  Clock(VideoMemory& video, TickSource& ticks) : video_(video), ticks_(ticks) {}
  /// Takes the tick handler out if the clock is still on; leaves the cells as they are.
  ~Clock();
  Clock(const Clock&) = delete;
  Clock& operator=(const Clock&) = delete;

  /// Stores interval, position and attribute. While the clock runs, interval and attribute take
  /// effect at the next redraw; the position only when the clock is next switched on.
  void CLOCKSETUP(const ClockSpec& spec);
  /// Nonzero: switch on, the first tick after it redraws. 0: switch off; once the tick handler is
  /// out, the ten cells become blanks in the clock's attribute. Switching to the state the clock
  /// is already in does nothing.
  void CLOCKSWITCH(int on);
  /// One timer tick: counts down and, when the countdown runs out, redraws the clock. Runs on
  /// the tick source's flow while the clock is on.
  void CLOCKTICK() noexcept;
  /// The clock's tick handler: CLOCKTICK for each of the ticks, then the ticks until the next
  /// redraw, since the ones before it only count down. A source that sleeps through those runs
  /// it at the very ticks a tick-by-tick one would redraw at.
  uint32_t ticksPassed(uint32_t ticks) noexcept;

 private:
  VideoMemory& video_;
  TickSource& ticks_;
  bool on_ = false;  // main flow only

  // Read by the tick handler while the main flow may set them: relaxed atomics, one byte each.
  std::atomic<uint8_t> interval_{9};
  std::atomic<uint8_t> attribute_{VideoMemory::kPlainAttribute};
  uint8_t row_ = 3;  // main flow only; read when switching on
  uint8_t column_ = 42;
  // Fixed before the handler goes in; the handler only reads it.
  std::atomic<int> firstCell_{0};
  // The handler's own; set by the main flow only while no handler runs.
  std::atomic<uint8_t> countdown_{1};
};

}  // namespace spt
