// The real tick source. The arithmetic is checked without a clock; what needs real time (the
// count moving, the timer thread) runs on one-millisecond ticks, so the waits stay tiny.
#include "platform/host/terminal/host_ticks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/video_memory.h"
#include "screen/clock.h"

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
  /// One more run; asks for the next tick.
  uint32_t run() {
    std::lock_guard lock(mutex);
    ++count;
    thread = std::this_thread::get_id();
    changed.notify_all();
    return 1;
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
  ticks.setTickHandler([&](uint32_t) { return runs.run(); });
  ASSERT_TRUE(runs.waitFor(3));
  EXPECT_NE(runs.thread, std::this_thread::get_id());
  ticks.setTickHandler({});
  const int atRemoval = runs.now();
  for (int i = 0; i < 5; ++i)
    ticks.waitForNextTick();
  EXPECT_EQ(runs.now(), atRemoval) << "a removed handler never runs again";
  // And it can be put back.
  ticks.setTickHandler([&](uint32_t) { return runs.run(); });
  EXPECT_TRUE(runs.waitFor(atRemoval + 2));
}

TEST(HostTicks, RemovalWaitsForTheRunningHandler) {
  HostTicks ticks(shortTicks());
  std::mutex mutex;
  std::condition_variable changed;
  bool entered = false, letGo = false, finished = false;
  ticks.setTickHandler([&](uint32_t) {
    std::unique_lock lock(mutex);
    if (finished) return 1u;
    entered = true;
    changed.notify_all();
    changed.wait(lock, [&] { return letGo; });
    finished = true;
    return 1u;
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
  ticks.setTickHandler([&](uint32_t) {
    runs.run();
    ticks.setTickHandler({});  // must not wait for itself
    return 1u;
  });
  ASSERT_TRUE(runs.waitFor(1));
  for (int i = 0; i < 5; ++i)
    ticks.waitForNextTick();
  EXPECT_EQ(runs.now(), 1);
}

// Whether this process has a thread of that name now.
bool hasThread(const std::string& name) {
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(entry.path() / "comm");
    std::string line;
    if (std::getline(comm, line) && line == name) return true;
  }
  return false;
}

TEST(HostTicks, TheTimerThreadStartsWithTheFirstHandler) {
  HostTicks ticks(shortTicks());
  ticks.waitForTicks(3);
  EXPECT_FALSE(hasThread("spt-ticks")) << "a run without a handler needs no timer";
  Runs runs;
  ticks.setTickHandler([&](uint32_t) { return runs.run(); });
  EXPECT_TRUE(hasThread("spt-ticks"));
  EXPECT_TRUE(runs.waitFor(2));
}

TEST(HostTicks, TheHandlerSleepsThroughTheTicksItAsksFor) {
  // Ticks of a millisecond; each run asks for the seventh tick from its own.
  constexpr uint32_t kAsked = 7;
  HostTicks ticks(shortTicks(1000));
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::pair<uint32_t, uint32_t>> calls;  // (the count when it ran, ticks it was told)
  ticks.setTickHandler([&](uint32_t passed) {
    std::lock_guard lock(mutex);
    calls.emplace_back(ticks.ticksSinceMidnight(), passed);
    changed.notify_all();
    return kAsked;
  });
  const uint32_t installed = ticks.ticksSinceMidnight();
  {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, 20s, [&] { return calls.size() >= 12; }));
  }
  ticks.setTickHandler({});
  const uint32_t removed = ticks.ticksSinceMidnight();
  std::lock_guard lock(mutex);
  EXPECT_EQ(calls[0].second, 1u) << "the first run comes one tick after installation";
  // Inside a run the count is the one before the tick it runs at.
  EXPECT_GE(calls[0].first, installed);
  for (size_t i = 1; i < calls.size(); ++i) {
    EXPECT_EQ(calls[i].second, kAsked) << "run " << i;
    // The count read inside a run may already be a tick past the one it ran at.
    EXPECT_GE(calls[i].first - calls[i - 1].first, kAsked - 1) << "run " << i << " came early";
  }
  // Never once a tick: at most one run per seven ticks that passed.
  EXPECT_LE(calls.size(), (removed - installed) / kAsked + 2);
}

// The clock's redraws on the real timer: at each, the count the clock read and the text it wrote.
class RecordedClock {
 public:
  struct Redraw {
    uint32_t count;
    std::string text;
  };

  explicit RecordedClock(HostTicks& ticks) : recorder_(ticks, *this), clock_(video_, recorder_) {
    clock_.CLOCKSETUP({.interval = 9, .row = 3, .column = 42, .attribute = 7});
  }

  /// Switches the clock on at the start of a tick and waits for n redraws; the count at the
  /// switch-on, and the redraws.
  std::pair<uint32_t, std::vector<Redraw>> run(HostTicks& ticks, size_t n) {
    ticks.waitForNextTick();  // a whole tick ahead, so that the switch-on falls within it
    const uint32_t switchedOn = ticks.ticksSinceMidnight();
    clock_.CLOCKSWITCH(1);
    std::unique_lock lock(mutex_);
    EXPECT_TRUE(changed_.wait_for(lock, 60s, [&] { return redraws_.size() >= n; }));
    lock.unlock();
    clock_.CLOCKSWITCH(0);
    lock.lock();
    redraws_.resize(std::min(n, redraws_.size()));
    return {switchedOn, redraws_};
  }

 private:
  // Passes the clock's handler to the real timer, noting each run: the clock sleeps through the
  // ticks that only count down, so each run ends in a redraw.
  class Recorder : public TickSource {
   public:
    Recorder(HostTicks& ticks, RecordedClock& owner) : ticks_(ticks), owner_(owner) {}
    uint32_t ticksSinceMidnight() override { return ticks_.ticksSinceMidnight(); }
    void waitForNextTick() override { ticks_.waitForNextTick(); }
    void pause(std::chrono::microseconds duration) override { ticks_.pause(duration); }
    void setTickHandler(TickHandler handler) override {
      if (!handler) return ticks_.setTickHandler({});
      ticks_.setTickHandler([this, handler = std::move(handler)](uint32_t passed) {
        const uint32_t next = handler(passed);
        owner_.noteRedraw(ticks_.ticksSinceMidnight());
        return next;
      });
    }

   private:
    HostTicks& ticks_;
    RecordedClock& owner_;
  };

  void noteRedraw(uint32_t count) {
    std::string text;
    for (int column = 42; column < 42 + kClockCells; ++column)
      text += char(video_.at(3, column).character);
    std::lock_guard lock(mutex_);
    redraws_.push_back({count, text});
    changed_.notify_all();
  }

  VideoMemory video_;
  Recorder recorder_;
  Clock clock_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Redraw> redraws_;
};

// Ticks long enough that a timer thread never wakes a whole tick late, short enough to keep the
// test to a few seconds.
constexpr auto kClockTick = 20ms;
constexpr uint32_t kAt13_00_56 = 853'054;  // the first tick shown as 1:00:56pm

TEST(HostTicks, TheClockRedrawsAtTheFirstTickThenEveryIntervalFromTheCountBeforeIt) {
  HostTicks ticks({.startTick = kAt13_00_56 - 1, .tickLength = kClockTick});
  RecordedClock clock(ticks);
  const auto [on, redraws] = clock.run(ticks, 14);
  ASSERT_EQ(redraws.size(), 14u);
  ASSERT_EQ(on, kAt13_00_56);
  // The first redraw at the first tick boundary after the switch-on, from the count before it.
  for (size_t i = 0; i < redraws.size(); ++i)
    EXPECT_EQ(redraws[i].count, on + 9 * i) << "redraw " << i;
  // The redraw ticks where the seconds change: the minute's 60th second waits a redraw.
  std::vector<uint32_t> changes;
  for (size_t i = 0; i < redraws.size(); ++i)
    if (i == 0 || redraws[i].text.substr(6, 2) != redraws[i - 1].text.substr(6, 2))
      changes.push_back(redraws[i].count - on);
  EXPECT_EQ(changes, (std::vector<uint32_t>{0, 18, 36, 54, 72, 108}));
  EXPECT_EQ(redraws[0].text, " 1:00:56pm");
  EXPECT_EQ(redraws[8].text, " 1:01:00pm");
}

TEST(HostTicks, AfterTheHintsWaitTheClockShowsTheNextSecondAtTheThirdRedraw) {
  // spt with a one-drive control file holding DE=08: the hint's eight ticks, then the clock.
  HostTicks ticks({.startTick = kAt13_00_56, .tickLength = kClockTick});
  ticks.waitForTicks(7);  // the eighth is the one RecordedClock waits for
  RecordedClock clock(ticks);
  const auto [on, redraws] = clock.run(ticks, 3);
  ASSERT_EQ(redraws.size(), 3u);
  EXPECT_EQ(on, kAt13_00_56 + 8);
  EXPECT_EQ(redraws[0].text, " 1:00:56pm");
  EXPECT_EQ(redraws[1].text, " 1:00:56pm");
  EXPECT_EQ(redraws[2].text, " 1:00:57pm");
}

}  // namespace
}  // namespace spt::host
