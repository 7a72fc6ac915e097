// The live clock: the time text from the tick count, switching on and off, set-up while running,
// and its redraws racing the main flow's cell writes on another thread.
#include "screen/clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "screen/fast_print.h"
#include "support/doubles/test_doubles.h"
#include "support/screen_text.h"

namespace spt {
namespace {

std::string text(const ClockText& t) {
  return std::string(t.data(), t.size());
}

TEST(ClockText, WorksTheTimeOutOfTheTickCount) {
  struct Case {
    uint32_t ticks;
    const char* shown;
  };
  // clang-format off
  constexpr Case kCases[] = {
      {0, "12:00:00am"},          // midnight is 12 am
      {18, "12:00:01am"},         // nine half-ticks a second
      {1'090, "12:01:00am"},      // 60 seconds carried into the minutes
      {1'092, "12:01:00am"},
      {65'540, " 1:00:01am"},     // 60 minutes carried into the hours
      {655'420, "10:00:00am"},    // a two-digit hour keeps its first digit
      {786'520, "12:00:00pm"},    // noon
      {853'059, " 1:00:56pm"},    // a leading zero of the hour is a blank
      {1'507'466, "11:00:00pm"},
      {1'573'039, "12:00:01am"},  // the day's last tick: hour 24 becomes 0
      {(1u << 24) + 1'092, "12:01:00am"},  // only 24 bits of the count are read
      {0xFFFFFF, "12:58:37am"},   // a count beyond the day still gives a valid text
  };
  // clang-format on
  for (const auto& c : kCases)
    EXPECT_EQ(text(clockText(c.ticks)), c.shown) << "T = " << c.ticks;
}

class ClockTest : public ::testing::Test {
 protected:
  static constexpr uint32_t kStart = 853'059;  // " 1:00:56pm"
  static constexpr int kAttr = 0x1E;

  std::string cells(int row = 3, int column = 42) const {
    return test::textAt(video_, row, column, 10);
  }
  bool allInAttribute(int attribute, int row = 3, int column = 42) const {
    for (int i = 0; i < kClockCells; ++i) {
      if (video_.at(row, column + i).attribute != attribute) return false;
    }
    return true;
  }
  void setUp(int interval = 9, int row = 3, int column = 42, int attribute = kAttr) {
    clock_.CLOCKSETUP({interval, row, column, attribute});
  }

  VideoMemory video_;
  sim::ManualTicks ticks_{kStart};
  Clock clock_{video_, ticks_};
};

TEST_F(ClockTest, DrawsOnTheFirstTickAfterSwitchingOnThenEveryInterval) {
  setUp();
  ticks_.advance(5);  // off: nothing runs
  EXPECT_FALSE(ticks_.handlerInstalled());
  EXPECT_EQ(cells(), "          ");

  clock_.CLOCKSWITCH(-1);
  EXPECT_TRUE(ticks_.handlerInstalled());
  EXPECT_EQ(cells(), "          ") << "nothing is drawn before the first tick";
  ticks_.advance(1);  // drawn from the count just before this tick
  EXPECT_EQ(cells(), text(clockText(kStart + 5)));
  EXPECT_TRUE(allInAttribute(kAttr));

  FASTPRINT(video_, "XXXXXXXXXX", 3, 42, 0x07);
  ticks_.advance(8);
  EXPECT_EQ(cells(), "XXXXXXXXXX") << "no redraw within the interval";
  ticks_.advance(1);
  EXPECT_EQ(cells(), text(clockText(kStart + 5 + 9)));
  EXPECT_EQ(video_.at(3, 41), (VideoMemory::Cell{}));
  EXPECT_EQ(video_.at(3, 52), (VideoMemory::Cell{}));
}

TEST_F(ClockTest, SwitchingOnWhileOnKeepsTheCountdown) {
  setUp();
  clock_.CLOCKSWITCH(1);
  ticks_.advance(1 + 4);
  FASTPRINT(video_, "XXXXXXXXXX", 3, 42, 0x07);
  clock_.CLOCKSWITCH(1);
  ticks_.advance(4);
  EXPECT_EQ(cells(), "XXXXXXXXXX");
  ticks_.advance(1);
  EXPECT_EQ(cells(), text(clockText(kStart + 9)));
}

TEST_F(ClockTest, SwitchingOffTakesTheHandlerOutAndBlanksTheCells) {
  setUp();
  FASTPRINT(video_, "..........", 3, 42, 0x70);
  clock_.CLOCKSWITCH(1);
  ticks_.advance(3);
  clock_.CLOCKSWITCH(0);
  EXPECT_FALSE(ticks_.handlerInstalled());
  EXPECT_EQ(cells(), "          ");
  EXPECT_TRUE(allInAttribute(kAttr));

  ticks_.advance(100);
  EXPECT_EQ(cells(), "          ") << "nothing redraws after switching off";

  FASTPRINT(video_, "XXXXXXXXXX", 3, 42, 0x07);
  clock_.CLOCKSWITCH(0);  // already off: nothing happens
  EXPECT_EQ(cells(), "XXXXXXXXXX");
}

TEST_F(ClockTest, SwitchingOffBeforeAnyTickStillBlanks) {
  setUp(9, 3, 42, 0x4F);
  FASTPRINT(video_, "XXXXXXXXXX", 3, 42, 0x07);
  clock_.CLOCKSWITCH(1);
  clock_.CLOCKSWITCH(0);
  EXPECT_EQ(cells(), "          ");
  EXPECT_TRUE(allInAttribute(0x4F));
}

TEST_F(ClockTest, SetUpWhileOnTakesEffectAtTheNextRedrawButThePositionOnlyWhenSwitchedOn) {
  setUp(9);
  clock_.CLOCKSWITCH(1);
  ticks_.advance(1);  // drawn; the countdown is 9 again
  setUp(2, 10, 1, 0x2F);
  ticks_.advance(8);
  EXPECT_TRUE(allInAttribute(kAttr)) << "the running countdown is not cut short";
  ticks_.advance(1);
  EXPECT_EQ(cells(), text(clockText(kStart + 9)));
  EXPECT_TRUE(allInAttribute(0x2F)) << "the new attribute at the next redraw";
  EXPECT_EQ(cells(10, 1), "          ") << "the position waits for the next switch-on";
  FASTPRINT(video_, "XXXXXXXXXX", 3, 42, 0x07);
  ticks_.advance(2);
  EXPECT_EQ(cells(), text(clockText(kStart + 11))) << "then every 2 ticks";

  clock_.CLOCKSWITCH(0);
  EXPECT_EQ(cells(), "          ") << "blanked where it was drawn";
  clock_.CLOCKSWITCH(1);
  ticks_.advance(1);
  EXPECT_EQ(cells(10, 1), text(clockText(kStart + 12)));
}

TEST_F(ClockTest, OnlyTheLowBytesOfTheSetUpCount) {
  setUp(0x102, 0x103, 0x12A, 0x11E);  // interval 2, row 3, column 42, attribute 1Eh
  clock_.CLOCKSWITCH(1);
  ticks_.advance(1);
  EXPECT_EQ(cells(), text(clockText(kStart)));
  EXPECT_TRUE(allInAttribute(0x1E));
  FASTPRINT(video_, "XXXXXXXXXX", 3, 42, 0x07);
  ticks_.advance(1);
  EXPECT_EQ(cells(), "XXXXXXXXXX");
  ticks_.advance(1);
  EXPECT_EQ(cells(), text(clockText(kStart + 2)));
}

TEST_F(ClockTest, LeavingTheClockOnRemovesTheHandlerWhenItGoes) {
  {
    Clock scoped(video_, ticks_);
    scoped.CLOCKSETUP({1, 5, 1, 0x07});
    scoped.CLOCKSWITCH(1);
    EXPECT_TRUE(ticks_.handlerInstalled());
  }
  EXPECT_FALSE(ticks_.handlerInstalled());
  ticks_.advance(3);  // would run a dangling handler otherwise
}

// A timer that sleeps through the ticks its handler says it may, as the host's does: the handler
// runs only at the tick it asked for and is told how many passed. Like ManualTicks it runs the
// handler before the count moves on.
class SleepingTicks : public TickSource {
 public:
  explicit SleepingTicks(uint32_t start) : now_(start) {}
  uint32_t ticksSinceMidnight() override { return now_; }
  void waitForNextTick() override { advance(1); }
  void pause(std::chrono::microseconds) override {}
  void setTickHandler(TickHandler handler) override {
    handler_ = std::move(handler);
    asked_ = left_ = 1;
  }
  void advance(uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) {
      if (handler_ && --left_ == 0) {
        ++runs_;
        asked_ = left_ = handler_(asked_);
      }
      ++now_;
    }
  }
  int runs() const { return runs_; }

 private:
  uint32_t now_;
  TickHandler handler_;
  uint32_t asked_ = 1, left_ = 1;
  int runs_ = 0;
};

// Something the main flow does to the clock before a tick.
struct ClockStep {
  uint32_t tick;  // the ticks run before it
  enum { kSetUp, kOn, kOff } what;
  int interval = 0;
};

// Runs the steps and the ticks up to total on a clock of its own over the tick source.
template <class Ticks>
void runClock(Ticks& ticks, const std::vector<ClockStep>& steps, uint32_t total) {
  VideoMemory video;
  Clock clock(video, ticks);
  clock.CLOCKSETUP({9, 3, 42, 0x1E});
  size_t next = 0;
  for (uint32_t tick = 0; tick < total; ++tick) {
    for (; next < steps.size() && steps[next].tick == tick; ++next) {
      const ClockStep& step = steps[next];
      if (step.what == ClockStep::kSetUp) clock.CLOCKSETUP({step.interval, 3, 42, 0x1E});
      if (step.what == ClockStep::kOn) clock.CLOCKSWITCH(1);
      if (step.what == ClockStep::kOff) clock.CLOCKSWITCH(0);
    }
    ticks.advance(1);
  }
}

// A tick source that records the count at every reading of it: the clock reads it only to
// redraw, so these are the ticks of its redraws.
template <class Ticks>
class Recorded : public Ticks {
 public:
  using Ticks::Ticks;
  uint32_t ticksSinceMidnight() override {
    reads.push_back(Ticks::ticksSinceMidnight());
    return reads.back();
  }
  std::vector<uint32_t> reads;
};

TEST(ClockTicks, SleepingThroughTheCountdownRedrawsAtTheVeryTicksOfATickByTickTimer) {
  struct Case {
    const char* name;
    std::vector<ClockStep> steps;
    uint32_t total;
  };
  const Case cases[] = {
      {"every 9 ticks", {{0, ClockStep::kOn}}, 100},
      {"every tick", {{0, ClockStep::kSetUp, 1}, {0, ClockStep::kOn}}, 30},
      {"an interval of 0 is 256 ticks", {{0, ClockStep::kSetUp, 0}, {0, ClockStep::kOn}}, 800},
      {"an interval of 255", {{0, ClockStep::kSetUp, 255}, {3, ClockStep::kOn}}, 800},
      {"a new interval set mid-countdown waits for the next redraw",
       {{0, ClockStep::kOn}, {14, ClockStep::kSetUp, 4}, {40, ClockStep::kSetUp, 13}},
       120},
      {"switched off and on again restarts the countdown",
       {{0, ClockStep::kOn}, {23, ClockStep::kOff}, {31, ClockStep::kOn}, {32, ClockStep::kOn}},
       90},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Recorded<sim::ManualTicks> everyTick(853'059);
    Recorded<SleepingTicks> sleeping(853'059);
    runClock(everyTick, c.steps, c.total);
    runClock(sleeping, c.steps, c.total);
    ASSERT_FALSE(everyTick.reads.empty());
    EXPECT_EQ(sleeping.reads, everyTick.reads);
    EXPECT_EQ(size_t(sleeping.runs()), sleeping.reads.size()) << "woken but to redraw";
  }
}

// A timer on its own thread that ticks as fast as it can, with the host's promise: once
// setTickHandler({}) returns, the old handler is not running and never runs again.
class RacingTicks : public TickSource {
 public:
  /// afterTick runs on the timer's flow after each tick.
  RacingTicks(uint64_t maxTicks, std::function<void()> afterTick)
      : maxTicks_(maxTicks), afterTick_(std::move(afterTick)) {}
  ~RacingTicks() override { join(); }

  uint32_t ticksSinceMidnight() override { return now_; }
  void waitForNextTick() override {}
  void pause(std::chrono::microseconds) override {}
  void setTickHandler(TickHandler handler) override {
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
  }

  void start() {
    thread_ = std::thread([this] {
      for (uint64_t i = 0; i < maxTicks_; ++i) {
        std::lock_guard lock(mutex_);
        if (!handler_) return;
        handler_(1);
        afterTick_();
        now_ = (now_ + 7919) % kTicksPerDay;  // a fresh time at every redraw
        ran_.fetch_add(1, std::memory_order_release);
      }
    });
  }
  void join() {
    if (thread_.joinable()) thread_.join();
  }
  uint64_t ran() const { return ran_.load(std::memory_order_acquire); }

 private:
  const uint64_t maxTicks_;
  const std::function<void()> afterTick_;
  std::mutex mutex_;
  TickHandler handler_;
  uint32_t now_ = 0;  // under mutex_: only the handler reads it
  std::atomic<uint64_t> ran_{0};
  std::thread thread_;
};

// Does the ten-cell text look like a clock reading (" h:mm:ssam" or "hh:mm:sspm")?
// All ten cells must carry one attribute.
bool isClockReading(const VideoMemory::Screen& screen, int first) {
  std::string s;
  for (int i = 0; i < kClockCells; ++i)
    s += char(screen[first + i].character);
  for (int i = 1; i < kClockCells; ++i) {
    if (screen[first + i].attribute != screen[first].attribute) return false;
  }
  auto digit = [&](int i) { return s[i] >= '0' && s[i] <= '9'; };
  return (s[0] == ' ' || s[0] == '1') && digit(1) && s[2] == ':' && digit(3) && digit(4) &&
         s[5] == ':' && digit(6) && digit(7) && (s[8] == 'a' || s[8] == 'p') && s[9] == 'm';
}

TEST(ClockRace, RedrawsStayWholeWhileTheMainFlowWritesCells) {
  VideoMemory video;
  Clock* clockOnTimer = nullptr;
  int attribute = 0x1E;
  // Every redraw in another attribute than the one before: a redraw seen half done shows two.
  RacingTicks ticks(5'000'000, [&] {
    attribute ^= 0x1E ^ 0x4F;
    clockOnTimer->CLOCKSETUP({1, 3, 42, attribute});
  });
  Clock clock(video, ticks);
  clockOnTimer = &clock;
  clock.CLOCKSETUP({1, 3, 42, attribute});
  clock.CLOCKSWITCH(1);
  ticks.start();

  const std::string left(41, 'L');   // columns 1-41 of the clock's row
  const std::string right(29, 'R');  // columns 52-80
  const int first = VideoMemory::indexOf(3, 42);
  int torn = 0;
  for (int round = 0; round < 5'000 || ticks.ran() < 5'000; ++round) {
    FASTPRINT(video, left, 3, 1, 0x07);
    FASTPRINT(video, right, 3, 52, 0x07);
    FASTPRINT(video, std::string(80, char('a' + round % 26)), 1 + round % 2, 1, 0x17);
    const bool drawn = ticks.ran() > 0;
    const auto screen = video.snapshot();
    if (drawn && !isClockReading(screen, first)) ++torn;
  }
  clock.CLOCKSWITCH(0);
  EXPECT_EQ(torn, 0) << "a snapshot showed a clock redraw half done";
  EXPECT_EQ(test::textAt(video, 3, 42, 10), "          ");

  const uint64_t ranAtSwitchOff = ticks.ran();
  ticks.join();
  EXPECT_EQ(ticks.ran(), ranAtSwitchOff) << "a tick ran after switching off";
  EXPECT_EQ(test::textAt(video, 3, 42, 10), "          ");
  EXPECT_EQ(test::textAt(video, 3, 1, 41), left) << "the clock wrote outside its cells";
  EXPECT_EQ(test::textAt(video, 3, 52, 29), right) << "the clock wrote outside its cells";
}

}  // namespace
}  // namespace spt
