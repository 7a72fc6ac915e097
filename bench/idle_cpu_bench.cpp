// The CPU time the program uses while it waits for a key: the real tick source with a clock
// redraw every 9 ticks, the display thread drawing each redraw, the main flow asleep in the
// keyboard wait. Measured with getrusage over a few seconds; also with no tick handler at all.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/host/host_ticks.h"
#include "platform/host/terminal.h"
#include "platform/video_memory.h"

namespace {

using spt::VideoMemory;
using namespace std::chrono;

struct Usage {
  double cpuSeconds;
  long wakeups;  // voluntary context switches: how often a thread went to sleep
};

Usage usage() {
  rusage r{};
  getrusage(RUSAGE_SELF, &r);
  const auto seconds = [](timeval t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
  return {seconds(r.ru_utime) + seconds(r.ru_stime), r.ru_nvcsw};
}

// The clock's work, as a tick handler: count down, and every 9 ticks write ten cells worked
// out from the tick count.
struct Clock {
  explicit Clock(VideoMemory& video, spt::TickSource& ticks) : video(video), ticks(ticks) {}
  void tick() {
    if (--countdown != 0) return;
    countdown = 9;
    const uint32_t t = ticks.ticksSinceMidnight();
    const uint32_t h = t / 2;
    unsigned hours = h / 32771, minutes = (h % 32771) / 546, seconds = (h % 32771 % 546) / 9;
    minutes += seconds / 60, seconds %= 60;
    hours = (hours + minutes / 60) % 24, minutes %= 60;
    char text[16];
    std::snprintf(text, sizeof text, "%2u:%02u:%02u%s", hours % 12 ? hours % 12 : 12, minutes,
                  seconds, hours < 12 ? "am" : "pm");
    video.storeRun(VideoMemory::indexOf(3, 42), std::string_view(text, 10), 0x17);
    ++redraws;
  }
  VideoMemory& video;
  spt::TickSource& ticks;
  int countdown = 1;
  int redraws = 0;
};

double measureWait(int seconds, bool clockOn, int& redraws, long& wakeups) {
  VideoMemory video;
  for (int i = 0; i < VideoMemory::kCells; ++i)
    video.store(i, uint8_t('A' + i % 26), uint8_t(0x17 + i % 3));
  video.setCursor({24, 1, false});

  int keys[2];
  if (pipe(keys) != 0) std::exit(1);
  spt::host::HostTerminal::Options options;
  options.inputFd = keys[0];
  options.outputFd = open("/dev/null", O_WRONLY);
  options.profile = {true, spt::host::ColourMode::kSixteen};
  options.size = std::pair{25, 80};
  spt::host::HostTerminal terminal(video, options);
  spt::host::HostTicks ticks;
  Clock clock(video, ticks);
  if (clockOn) ticks.setTickHandler([&] { clock.tick(); });
  std::this_thread::sleep_for(200ms);  // the first frame is not the waiting

  // No key comes; the input ends after the measured time, which ends the wait.
  std::thread ender([&] {
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    close(keys[1]);
  });
  const Usage before = usage();
  const auto start = steady_clock::now();
  const bool key = terminal.waitForKey();
  const double wall = duration<double>(steady_clock::now() - start).count();
  const Usage after = usage();
  ender.join();
  ticks.setTickHandler({});
  terminal.close();
  close(keys[0]);
  close(options.outputFd);
  if (key) std::exit(1);
  redraws = clock.redraws;
  wakeups = after.wakeups - before.wakeups;
  return (after.cpuSeconds - before.cpuSeconds) / wall;
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 5;
  int redraws = 0;
  long wakeups = 0;
  const double busy = measureWait(seconds, true, redraws, wakeups);
  std::printf("Waiting for a key, %d s, clock redrawn every 9 ticks (%d redraws), display on:\n",
              seconds, redraws);
  std::printf("  CPU %.3f %% of one core, %.1f thread wake-ups per second\n", busy * 100,
              double(wakeups) / seconds);
  const double idle = measureWait(seconds, false, redraws, wakeups);
  std::printf("Waiting for a key, %d s, no tick handler:\n", seconds);
  std::printf("  CPU %.3f %% of one core, %.1f thread wake-ups per second\n", idle * 100,
              double(wakeups) / seconds);
  return 0;
}
