// The PC timer tick on Linux: the BIOS time-of-day count worked out from the real clock, and a
// timer thread that runs the tick handler at the ticks it asks for, sleeping through the others.
// Waiting always sleeps; the timer thread runs only while a handler is installed.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/devices.h"

namespace spt::host {

/// The tick of the day for a time since midnight: 0 .. kTicksPerDay - 1.
uint32_t tickOfDay(std::chrono::nanoseconds sinceMidnight) noexcept;

/// The local wall-clock time since midnight, as the system's time zone has it now.
std::chrono::nanoseconds localTimeOfDay() noexcept;

class HostTicks : public TickSource {
 public:
  struct Options {
    /// Start the count at this tick of the day instead of the local time; it runs on from there.
    std::optional<uint32_t> startTick;
    /// The length of one tick; only tests shorten it.
    std::chrono::nanoseconds tickLength = kTickLength;
  };

  HostTicks() : HostTicks(Options{}) {}
  explicit HostTicks(Options options);
  ~HostTicks() override;
  HostTicks(const HostTicks&) = delete;
  HostTicks& operator=(const HostTicks&) = delete;

  /// Inside the handler: the count just before the tick it runs at, as the PC's timer interrupt
  /// sees it before the BIOS counts that tick.
  uint32_t ticksSinceMidnight() override;
  void waitForNextTick() override;
  /// One sleep to the n-th tick boundary from now, not n sleeps.
  void waitForTicks(uint32_t n) override;
  /// The handler runs on the timer thread, first at the next tick boundary, then at the boundary
  /// of the tick it asks for, and is told the ticks it asked to sleep through; one that wakes
  /// late (the program was stopped) skips the ticks it missed instead of catching up. Removal
  /// waits for a running handler, unless it is the handler itself that removes or replaces it.
  void setTickHandler(TickHandler handler) override;
  void pause(std::chrono::microseconds duration) override;

  /// Called on the flow that is about to sleep after writing to the screen: the main flow before
  /// each tick wait, the timer thread after each run of the handler (inside the run, so that a
  /// removal waits for it too). The display then shows what was written now, from that flow,
  /// instead of waking a flow of its own. Set before the waits begin and the first handler.
  void setBeforeWaiting(std::function<void()> hook) { beforeWaiting_ = std::move(hook); }

  /// Whether the calling flow is a timer thread running its handler with that hook set: what
  /// the handler writes is drawn on this flow as soon as it returns, so it needs no frame timer.
  static bool handlerDrawsOnReturn() noexcept;

 private:
  using Clock = std::chrono::steady_clock;

  /// Ticks since tick 0 of the starting day; grows for ever, so it never goes back.
  uint64_t countAt(Clock::time_point t) const;
  Clock::time_point boundary(uint64_t count) const;
  void timerLoop();

  std::chrono::nanoseconds tickLength_;
  std::function<void()> beforeWaiting_;
  Clock::time_point origin_;  // when tick 0 of the starting day began

  std::mutex mutex_;
  std::condition_variable changed_;   // handler set or removed, or shutting down
  std::condition_variable finished_;  // a handler run ended
  std::shared_ptr<const TickHandler> handler_;
  uint64_t generation_ = 0;  // grows with every setTickHandler
  bool running_ = false;     // the handler is running now
  bool stopping_ = false;
  bool timerRunning_ = false;  // the thread runs and will see handler_
  std::thread timer_;
  std::thread::id timerId_;
};

}  // namespace spt::host
