// The live clock. The time is worked out afresh from the tick count at every redraw, with the
// 16-bit-era integer arithmetic (about 32,771 half-ticks an hour, 546 a minute, 9 a second).
#include "screen/clock.h"

#include <string_view>

namespace spt {
namespace {

constexpr char digit(int value) {
  return char('0' + value);
}

}  // namespace

ClockText clockText(uint32_t ticks) noexcept {
  const uint32_t halfTicks = (ticks & 0xFFFFFF) / 2;
  int hours = int(halfTicks / 32771);
  const int rest = int(halfTicks % 32771);
  int minutes = rest / 546;
  int seconds = (rest % 546) / 9;
  while (seconds >= 60) {
    seconds -= 60;
    ++minutes;
  }
  while (minutes >= 60) {
    minutes -= 60;
    ++hours;
  }
  if (hours >= 24) hours = 0;
  const bool pm = hours >= 12;
  if (hours == 0) {
    hours = 12;
  } else if (hours > 12) {
    hours -= 12;
  }
  return ClockText{hours >= 10 ? digit(hours / 10) : ' ',
                   digit(hours % 10),
                   ':',
                   digit(minutes / 10),
                   digit(minutes % 10),
                   ':',
                   digit(seconds / 10),
                   digit(seconds % 10),
                   pm ? 'p' : 'a',
                   'm'};
}

Clock::~Clock() {
  if (on_) ticks_.setTickHandler({});
}

void Clock::CLOCKSETUP(const ClockSpec& spec) {
  interval_.store(uint8_t(spec.interval & 0xFF), std::memory_order_relaxed);
  attribute_.store(uint8_t(spec.attribute & 0xFF), std::memory_order_relaxed);
  row_ = uint8_t(spec.row & 0xFF);
  column_ = uint8_t(spec.column & 0xFF);
}

void Clock::CLOCKSWITCH(int on) {
  if (on != 0) {
    if (on_) return;
    firstCell_.store(VideoMemory::indexOf(row_, column_), std::memory_order_relaxed);
    countdown_.store(1, std::memory_order_relaxed);
    on_ = true;
    ticks_.setTickHandler([this](uint32_t ticks) { return ticksPassed(ticks); });
    return;
  }
  if (!on_) return;
  on_ = false;
  // Once this returns the handler is not running and never runs again, so the blanks stay.
  ticks_.setTickHandler({});
  constexpr std::string_view kBlanks = "          ";
  static_assert(kBlanks.size() == kClockCells);
  video_.storeRun(firstCell_.load(std::memory_order_relaxed), kBlanks,
                  attribute_.load(std::memory_order_relaxed));
}

void Clock::CLOCKTICK() noexcept {
  // A byte countdown, as the timer's: an interval of 0 comes round after 256 ticks.
  const uint8_t left = uint8_t(countdown_.load(std::memory_order_relaxed) - 1);
  if (left != 0) {
    countdown_.store(left, std::memory_order_relaxed);
    return;
  }
  const ClockText text = clockText(ticks_.ticksSinceMidnight());
  // One run: the main flow and the display see the old time or the new one, never a mix.
  video_.storeRun(firstCell_.load(std::memory_order_relaxed),
                  std::string_view(text.data(), text.size()),
                  attribute_.load(std::memory_order_relaxed));
  countdown_.store(interval_.load(std::memory_order_relaxed), std::memory_order_relaxed);
}

uint32_t Clock::ticksPassed(uint32_t ticks) noexcept {
  for (uint32_t i = 0; i < ticks; ++i)
    CLOCKTICK();
  // The countdown left: a byte, in which 0 comes round after 256 ticks.
  const uint8_t left = countdown_.load(std::memory_order_relaxed);
  return left == 0 ? 256 : left;
}

}  // namespace spt
