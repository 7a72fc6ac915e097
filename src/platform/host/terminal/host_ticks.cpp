// The real tick source. The wall clock is read once, at construction, for the tick of the day;
// from then on the count runs on the monotonic clock, so it never jumps back when the system
// time is set, and every wait is a sleep until a tick boundary.
#include "platform/host/terminal/host_ticks.h"

#include <time.h>

#include "platform/host/terminal/signals.h"
#include "platform/wide.h"

namespace spt::host {

namespace {
// The PC timer's input clock and its divisor: a tick is kTimerDivisor / kTimerHertz seconds.
constexpr uint64_t kTimerHertz = 1'193'180;
constexpr uint64_t kTimerDivisor = 65'536;

// While a handler runs on a timer thread: whose it is, and the count it reads. The PC's handler
// runs before the tick it handles is counted, so it sees the count just before that tick.
thread_local const HostTicks* tHandlerOf = nullptr;
thread_local uint64_t tHandlerCount = 0;
}  // namespace

uint32_t tickOfDay(std::chrono::nanoseconds sinceMidnight) noexcept {
  if (sinceMidnight.count() < 0) return 0;
  const Wide tick =
      Wide(uint64_t(sinceMidnight.count())) * kTimerHertz / (Wide(kTimerDivisor) * 1'000'000'000u);
  // The last fraction of a day (about 2 ms) belongs to the last tick: the count rolls over at
  // midnight, not before.
  return tick < kTicksPerDay ? uint32_t(tick) : kTicksPerDay - 1;
}

std::chrono::nanoseconds localTimeOfDay() noexcept {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  if (localtime_r(&now.tv_sec, &local) == nullptr) return std::chrono::nanoseconds{0};
  const int second = local.tm_sec < 60 ? local.tm_sec : 59;  // a leap second holds at :59
  const int64_t seconds = int64_t(local.tm_hour) * 3600 + local.tm_min * 60 + second;
  return std::chrono::seconds{seconds} + std::chrono::nanoseconds{now.tv_nsec};
}

HostTicks::HostTicks(Options options) : tickLength_(options.tickLength) {
  if (tickLength_.count() <= 0) tickLength_ = kTickLength;
  std::chrono::nanoseconds intoDay{0};
  if (options.startTick) {
    intoDay = tickLength_ * (*options.startTick % kTicksPerDay);
  } else {
    // The wall clock's tick, and how far into it we are: the first tick boundary comes when
    // the wall clock's tick ends.
    const std::chrono::nanoseconds now = localTimeOfDay();
    const uint32_t tick = tickOfDay(now);
    std::chrono::nanoseconds phase = now - kTickLength * tick;
    if (phase >= kTickLength) phase = kTickLength - std::chrono::nanoseconds{1};
    intoDay = tickLength_ * tick +
              std::chrono::nanoseconds{phase.count() * tickLength_.count() / kTickLength.count()};
  }
  origin_ = Clock::now() - std::chrono::duration_cast<Clock::duration>(intoDay);
}

HostTicks::~HostTicks() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  if (timer_.joinable()) timer_.join();
}

uint64_t HostTicks::countAt(Clock::time_point t) const {
  const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(t - origin_);
  return elapsed.count() <= 0 ? 0 : uint64_t(elapsed.count()) / uint64_t(tickLength_.count());
}

HostTicks::Clock::time_point HostTicks::boundary(uint64_t count) const {
  return origin_ + std::chrono::duration_cast<Clock::duration>(tickLength_ * int64_t(count));
}

bool HostTicks::handlerDrawsOnReturn() noexcept {
  return tHandlerOf != nullptr && tHandlerOf->beforeWaiting_;
}

uint32_t HostTicks::ticksSinceMidnight() {
  if (tHandlerOf == this) return uint32_t(tHandlerCount % kTicksPerDay);
  return uint32_t(countAt(Clock::now()) % kTicksPerDay);
}

void HostTicks::waitForNextTick() {
  if (beforeWaiting_) beforeWaiting_();
  const uint64_t from = countAt(Clock::now());
  const Clock::time_point next = boundary(from + 1);
  while (countAt(Clock::now()) <= from)
    std::this_thread::sleep_until(next);
}

void HostTicks::waitForTicks(uint32_t n) {
  if (n == 0) return;
  if (beforeWaiting_) beforeWaiting_();
  const uint64_t until = countAt(Clock::now()) + n;
  const Clock::time_point last = boundary(until);
  while (countAt(Clock::now()) < until)
    std::this_thread::sleep_until(last);
}

void HostTicks::pause(std::chrono::microseconds duration) {
  if (duration.count() > 0) std::this_thread::sleep_for(duration);
}

void HostTicks::setTickHandler(TickHandler handler) {
  auto installed = handler ? std::make_shared<const TickHandler>(std::move(handler)) : nullptr;
  std::unique_lock lock(mutex_);
  if (std::this_thread::get_id() != timerId_) {
    // From any other flow: wait out a run in progress, so that removal is final on return.
    finished_.wait(lock, [&] { return !running_; });
  }
  handler_ = std::move(installed);
  ++generation_;
  // The thread is started for the first handler: a run without one (a listing) has none. It
  // ends once the last is removed, there and then, rather than at the end of the run: at the
  // exit it is gone by the time it would be joined. A later handler starts another.
  if (handler_ && !timerRunning_) {
    if (timer_.joinable()) timer_.join();  // it has let go of the mutex for good
    timerRunning_ = true;
    timer_ = startQuietThread("spt-ticks", [this] { timerLoop(); });
  }
  changed_.notify_all();
}

void HostTicks::timerLoop() {
  std::unique_lock lock(mutex_);
  timerId_ = std::this_thread::get_id();
  uint64_t planned = 0;  // the generation the plan is for
  uint64_t last = 0;     // the tick of the handler's last run (or of its installation)
  uint32_t asked = 1;    // the ticks it asked to sleep through
  while (!stopping_ && handler_) {
    const uint64_t generation = generation_;
    if (planned != generation) {
      // A new handler: its first run comes at the next tick boundary.
      planned = generation;
      last = countAt(Clock::now());
      asked = 1;
    }
    const Clock::time_point due = boundary(last + asked);
    changed_.wait_until(lock, due, [&] { return stopping_ || generation_ != generation; });
    if (stopping_ || generation_ != generation) continue;
    const Clock::time_point now = Clock::now();
    if (now < due) continue;
    const auto handler = handler_;  // stays alive even if the handler replaces itself
    running_ = true;
    lock.unlock();
    // The tick whose boundary has just passed is the one being handled: not counted yet.
    tHandlerOf = this;
    tHandlerCount = countAt(now) - 1;
    const uint32_t next = (*handler)(asked);
    tHandlerOf = nullptr;
    if (beforeWaiting_) beforeWaiting_();
    lock.lock();
    running_ = false;
    finished_.notify_all();
    // Late (stopped, or a loaded machine): the ticks missed are skipped, not caught up.
    last = countAt(now);
    asked = next == 0 ? 1 : next;
  }
  timerRunning_ = false;
  timerId_ = {};
}

}  // namespace spt::host
