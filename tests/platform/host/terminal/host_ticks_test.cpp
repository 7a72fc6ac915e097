// The real tick source. The arithmetic is checked without a clock; what needs real time (the
// count moving, the timer thread) runs on one-millisecond ticks, so the waits stay tiny.
#include "platform/host/terminal/host_ticks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace spt::host {
namespace {

using namespace std::chrono_literals;

constexpr auto kShortTick = 1ms;

HostTicks::Options shortTicks(std::optional<uint32_t> start = std::nullopt) {
  return {.startTick = start, .tickLength = kShortTick};
}

TEST(TickOfDay, FromTheTimeSinceMidnight) {
  struct Case {
    std::chrono::nanoseconds since;
    uint32_t tick;
  };
  const Case cases[] = {
      {0ns, 0},
      {54'925'493ns, 0},
      {54'925'494ns, 1},  // 65,536 / 1,193,180 s
      {1min, 1092},
      {12h, 786'520},
      {13h + 1min, 853'155},
      {24h - 1ns, 1'573'039},  // the day's last fraction of a tick stays in the last tick
      {-5s, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(tickOfDay(c.since), c.tick) << c.since.count() << " ns";
}

TEST(HostTicks, RealClockGivesTheTickOfTheLocalTime) {
  HostTicks ticks;
  const uint32_t expected = tickOfDay(localTimeOfDay());
  const uint32_t count = ticks.ticksSinceMidnight();
  const uint32_t apart = (expected + kTicksPerDay - count) % kTicksPerDay;
  EXPECT_TRUE(apart <= 2 || apart >= kTicksPerDay - 2) << count << " against " << expected;
}

TEST(HostTicks, StartsFromTheGivenTickAndRunsOn) {
  HostTicks still({.startTick = 853'059, .tickLength = 1h});
  EXPECT_EQ(still.ticksSinceMidnight(), 853'059u);
  HostTicks beyondTheDay({.startTick = kTicksPerDay + 5, .tickLength = 1h});
  EXPECT_EQ(beyondTheDay.ticksSinceMidnight(), 5u);
}

TEST(HostTicks, WaitingMovesTheCountOnAndRollsOverAtMidnight) {
  // Ticks of 10 ms: the first look at the count must come before midnight, three ticks on, even
  // on a loaded machine under a sanitizer.
  HostTicks ticks({.startTick = kTicksPerDay - 3, .tickLength = 10ms});
  uint32_t last = ticks.ticksSinceMidnight();
  bool rolledOver = false;
  for (int i = 0; i < 12; ++i) {
    ticks.waitForNextTick();
    const uint32_t now = ticks.ticksSinceMidnight();
    const uint32_t step = (now + kTicksPerDay - last) % kTicksPerDay;
    EXPECT_GE(step, 1u) << "the count must have changed";
    EXPECT_LT(step, 1000u) << "and never gone back";
    rolledOver |= now < last;
    last = now;
  }
  EXPECT_TRUE(rolledOver);
}

TEST(HostTicks, WaitingForSeveralTicksSleepsThroughThemAll) {
  HostTicks ticks(shortTicks(100));
  for (const uint32_t n : {0u, 1u, 7u}) {
    const uint32_t from = ticks.ticksSinceMidnight();
    ticks.waitForTicks(n);
    const uint32_t moved = ticks.ticksSinceMidnight() - from;
    EXPECT_GE(moved, n);
    EXPECT_LT(moved, n + 1000) << "and not much more";
  }
}

// Counts handler runs and lets a test wait for a number of them.
struct Runs {
  std::mutex mutex;
  std::condition_variable changed;
  int count = 0;
  std::thread::id thread;
  void run() {
    std::lock_guard lock(mutex);
    ++count;
    thread = std::this_thread::get_id();
    changed.notify_all();
  }
  bool waitFor(int n) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, 5s, [&] { return count >= n; });
  }
  int now() {
    std::lock_guard lock(mutex);
    return count;
  }
};

TEST(HostTicks, HandlerRunsOnTheTimerThreadUntilRemoved) {
  HostTicks ticks(shortTicks());
  Runs runs;
  ticks.setTickHandler([&] { runs.run(); });
  ASSERT_TRUE(runs.waitFor(3));
  EXPECT_NE(runs.thread, std::this_thread::get_id());
  ticks.setTickHandler({});
  const int atRemoval = runs.now();
  for (int i = 0; i < 5; ++i)
    ticks.waitForNextTick();
  EXPECT_EQ(runs.now(), atRemoval) << "a removed handler never runs again";
  // And it can be put back.
  ticks.setTickHandler([&] { runs.run(); });
  EXPECT_TRUE(runs.waitFor(atRemoval + 2));
}

TEST(HostTicks, RemovalWaitsForTheRunningHandler) {
  HostTicks ticks(shortTicks());
  std::mutex mutex;
  std::condition_variable changed;
  bool entered = false, letGo = false, finished = false;
  ticks.setTickHandler([&] {
    std::unique_lock lock(mutex);
    if (finished) return;
    entered = true;
    changed.notify_all();
    changed.wait(lock, [&] { return letGo; });
    finished = true;
  });
  {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, 5s, [&] { return entered; }));
  }
  std::atomic<bool> finishedWhenRemoved{false};
  std::thread remover([&] {
    ticks.setTickHandler({});
    std::lock_guard lock(mutex);
    finishedWhenRemoved = finished;
  });
  std::this_thread::sleep_for(5ms);  // give removal the chance to return too early
  {
    std::lock_guard lock(mutex);
    letGo = true;
  }
  changed.notify_all();
  remover.join();
  EXPECT_TRUE(finishedWhenRemoved.load());
}

TEST(HostTicks, HandlerCanRemoveItself) {
  HostTicks ticks(shortTicks());
  Runs runs;
  ticks.setTickHandler([&] {
    runs.run();
    ticks.setTickHandler({});  // must not wait for itself
  });
  ASSERT_TRUE(runs.waitFor(1));
  for (int i = 0; i < 5; ++i)
    ticks.waitForNextTick();
  EXPECT_EQ(runs.now(), 1);
}

}  // namespace
}  // namespace spt::host
