// The real program against its targets, side by side with df -h and duf on the same machine:
// the CPU time and peak memory of whole runs, the CPU share of a run left alone in a terminal,
// and the bytes of its frames against their lower bounds. Prints; asserts nothing.
#include <stdlib.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "frame_bounds.h"
#include "platform/cp437.h"
#include "platform/host/ansi_writer.h"
#include "platform/video_memory.h"
#include "vt/vt_screen.h"

namespace {

using namespace spt::bench;
namespace fs = std::filesystem;

// Targets.
constexpr double kIdleShareTarget = 0.005;  // of one core
constexpr double kFirstFrameTarget = 1.3;   // times the lower bound

struct Options {
  std::string spt;
  std::string df = "df";
  std::string duf;         // "" when skipped
  std::string dufSkipped;  // why
  std::string sample;      // a control file for the second screen
  int runs = 20;
  int idleRuns = 2;
  std::string only;              // one section alone (costs, idle, frames), for quick comparisons
  std::vector<std::string> env;  // more environment for spt's runs
};

struct Stats {
  std::vector<double> cpu;  // seconds
  std::vector<double> sys;
  std::vector<double> rss;  // KiB
  std::vector<double> rssSum;
  int failures = 0;
  std::string lastError;
  static double mean(const std::vector<double>& v) {
    double sum = 0;
    for (double x : v)
      sum += x;
    return v.empty() ? 0 : sum / double(v.size());
  }
  static double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
  }
  static double spread(const std::vector<double>& v) {  // standard deviation
    const double m = mean(v);
    double sum = 0;
    for (double x : v)
      sum += (x - m) * (x - m);
    return v.size() > 1 ? std::sqrt(sum / double(v.size() - 1)) : 0;
  }
};

std::string firstLine(const std::string& path, const std::string& key) {
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.starts_with(key)) continue;
    std::string value = line.substr(key.size());
    const size_t start = value.find_first_not_of(" \t:=\"");
    value = start == std::string::npos ? "" : value.substr(start);
    while (!value.empty() && (value.back() == '"' || value.back() == ' '))
      value.pop_back();
    return value;
  }
  return "";
}

void printMachine() {
  utsname u{};
  uname(&u);
  double load[3] = {0, 0, 0};
  getloadavg(load, 3);
  std::printf("Machine: %s, %ld logical CPUs, %s, Linux %s %s; load average %.1f\n",
              firstLine("/proc/cpuinfo", "model name").c_str(), sysconf(_SC_NPROCESSORS_ONLN),
              firstLine("/etc/os-release", "PRETTY_NAME").c_str(), u.release, u.machine, load[0]);
}

std::vector<std::string> baseEnvironment(const std::string& home) {
  return {"PATH=/usr/local/bin:/usr/bin:/bin", "HOME=" + home};
}

void writeFile(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::string controlFile(char last) {
  // Five items, so that spt does not ask for Enter about a short file.
  return std::string("FI=C\nLA=") + last + "\nEX=@\nDE=01\nSC=0\n";
}

// Drives of the automatic map that the report shows with figures ("  C: ║258,020 M║").
int drivesShown(const std::string& text) {
  int drives = 0;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    const size_t bar = line.find(": \u2551");
    if (bar < 1 || bar == std::string::npos || line.size() <= bar + 6) continue;
    const char letter = line[bar - 1];
    const std::string rest = line.substr(bar + 5);
    const size_t figure = rest.find_first_not_of(' ');
    if (letter >= 'C' && letter <= 'Z' && figure != std::string::npos &&
        std::isdigit(uint8_t(rest[figure])))
      ++drives;
  }
  return drives;
}

RunSpec plainRun(std::vector<std::string> argv, const fs::path& dir) {
  RunSpec spec;
  spec.argv = std::move(argv);
  spec.environment = baseEnvironment(dir.string());
  spec.workingDirectory = dir.string();
  spec.input = "x";
  return spec;
}

void record(Stats& stats, const RunCost& cost) {
  if (!cost.ok) {
    ++stats.failures;
    stats.lastError = cost.error;
    return;
  }
  stats.cpu.push_back(cost.cpuSeconds);
  stats.sys.push_back(cost.systemSeconds);
  stats.rss.push_back(double(cost.maxRssKiB));
  stats.rssSum.push_back(double(cost.sumRssKiB));
}

struct Costs {
  Stats spt, df, duf;
  int drives = 0;
  std::string dfTable;
};

Costs measureCosts(const Options& options, const fs::path& dir) {
  Costs costs;
  // How many drives this machine's map gives: a range of six shows them all.
  writeFile(dir / "SPACETAB.CTL", controlFile('H'));
  const RunCost probe = runMeasured(plainRun({options.spt}, dir));
  costs.drives = std::clamp(drivesShown(probe.output), 1, 6);
  writeFile(dir / "SPACETAB.CTL", controlFile(char('C' + costs.drives - 1)));

  RunSpec spt = plainRun({options.spt}, dir);
  spt.environment.insert(spt.environment.end(), options.env.begin(), options.env.end());
  const RunSpec df = plainRun({options.df, "-h"}, dir);
  const RunSpec duf = plainRun({options.duf}, dir);
  costs.dfTable = runMeasured(df).output;
  // Round-robin, the order turned each round so that each program follows each of the others
  // equally often (what ran just before shows in the figures); two rounds to warm the caches.
  struct Entry {
    const RunSpec* spec;
    Stats* stats;
  };
  std::vector<Entry> order = {{&spt, &costs.spt}, {&df, &costs.df}};
  if (!options.duf.empty()) order.push_back({&duf, &costs.duf});
  for (int round = -2; round < options.runs; ++round) {
    for (size_t i = 0; i < order.size(); ++i) {
      const Entry& e = order[(i + size_t(round + 2)) % order.size()];
      const RunCost cost = runMeasured(*e.spec);
      if (round >= 0) record(*e.stats, cost);
    }
  }
  return costs;
}

// --- The terminal

struct Frame {
  size_t bytes = 0;
  LowerBound bound;
};

struct TerminalRun {
  RunCost cost;
  std::optional<Frame> full;  // the repaint after a SIGWINCH
  std::vector<VtCell> fullScreen;
  std::vector<Frame> clock, banner;
  size_t bytes = 0;
  int frames = 0;
};

TerminalRun runInTerminal(const std::string& spt, const fs::path& dir, bool repaint) {
  TerminalRun run;
  spt::tools::VtScreen model(25, 80);
  FrameSplitter splitter;
  bool asked = false;
  const auto start = std::chrono::steady_clock::now();
  RunSpec spec;
  spec.argv = {spt};
  spec.environment = baseEnvironment(dir.string());
  spec.environment.push_back("TERM=xterm-256color");
  spec.workingDirectory = dir.string();
  spec.terminal = true;
  spec.onOutput = [&](std::string_view bytes, pid_t pid) {
    run.bytes += bytes.size();
    for (const std::string& frame : splitter.feed(bytes)) {
      ++run.frames;
      const std::vector<VtCell> before = model.cells();
      const VtCell pen = model.pen();
      model.feed(frame);
      const std::vector<VtCell>& after = model.cells();
      if (frame.find("\x1b[2J") != std::string::npos) {
        if (asked && !run.full) {
          run.full = Frame{frame.size(), fullFrameBound(after, SgrColours::kSixteen)};
          run.fullScreen = after;
        }
        continue;
      }
      int first = -1, last = -1;
      bool oneRow = true;
      for (size_t i = 0; i < after.size(); ++i) {
        if (looksLike(before[i], after[i])) continue;
        if (first >= 0 && int(i) / 80 != first / 80) oneRow = false;
        if (first < 0) first = int(i);
        last = int(i);
      }
      if (first < 0 || !oneRow) continue;
      const Frame f{frame.size(), updateBound(before, after, pen, SgrColours::kSixteen)};
      if (first / 80 == 24) {
        run.banner.push_back(f);
      } else if (last - first < 10) {
        run.clock.push_back(f);
      }
      // Once the banner runs the screen is complete: have it drawn again in full.
      int bannerCells = 0;
      for (int column = 1; column <= 80; ++column)
        bannerCells += isBlank(model.at(25, column)) ? 0 : 1;
      if (repaint && !asked && bannerCells > 20 && run.banner.size() >= 2 &&
          std::chrono::steady_clock::now() - start > std::chrono::milliseconds(500)) {
        kill(pid, SIGWINCH);
        asked = true;
      }
    }
  };
  run.cost = runMeasured(spec);
  return run;
}

// The bytes of the display code's own first frame for the screen the terminal showed.
size_t displayCodeFrame(const std::vector<VtCell>& cells, spt::host::ColourMode mode) {
  spt::VideoMemory::Screen screen;
  for (size_t i = 0; i < cells.size() && i < screen.size(); ++i) {
    const VtCell& c = cells[i];
    const int foreground = vgaNumber(c.foreground), background = vgaNumber(c.background);
    const int fg = foreground < 0 ? 7 : foreground, bg = background < 0 ? 0 : background;
    screen[i] = {spt::cp437::fromUnicode(c.glyph),
                 uint8_t((c.blink ? 0x80 : 0) | (bg & 7) << 4 | (fg & 15))};
  }
  spt::host::AnsiWriter writer(mode);
  std::string out;
  writer.frame(screen, {24, 1, false}, out);
  return out.size();
}

const Frame* medianFrame(std::vector<Frame>& frames) {
  if (frames.empty()) return nullptr;
  std::sort(frames.begin(), frames.end(),
            [](const Frame& a, const Frame& b) { return a.bytes < b.bytes; });
  return &frames[frames.size() / 2];
}

// --- Printing

const char* verdict(bool met) {
  return met ? "met" : "MISSED";
}

void printCosts(const Options& options, const Costs& c) {
  std::printf(
      "\n1. One full run on this machine's file systems: %d runs of each, taken in turn\n"
      "   spt: ./SPACETAB.CTL with FI=C, LA=%c (the %d drive%s of its map), EX=@, DE=01, SC=0;\n"
      "   `printf x | spt`, output to a pipe. df -h, duf: as typed, output to a pipe.\n\n",
      options.runs, char('C' + c.drives - 1), c.drives, c.drives == 1 ? "" : "s");
  std::printf("   %-7s %8s %8s %7s %8s %9s %9s %8s %8s\n", "", "CPU ms", "median", "sd", "system",
              "peak KiB", "sum KiB", "CPU/df", "peak/df");
  auto row = [&](const char* name, const Stats& s) {
    if (s.cpu.empty()) {
      std::printf("   %-7s %s\n", name,
                  s.failures ? ("failed: " + s.lastError).c_str() : "not run");
      return;
    }
    std::printf("   %-7s %8.3f %8.3f %7.3f %8.3f %9.0f %9.0f %8.2f %8.2f\n", name,
                Stats::mean(s.cpu) * 1e3, Stats::median(s.cpu) * 1e3, Stats::spread(s.cpu) * 1e3,
                Stats::mean(s.sys) * 1e3, Stats::mean(s.rss), Stats::mean(s.rssSum),
                Stats::mean(s.cpu) / Stats::mean(c.df.cpu),
                Stats::mean(s.rss) / Stats::mean(c.df.rss));
  };
  row("spt", c.spt);
  row("df -h", c.df);
  if (options.duf.empty()) {
    std::printf("   %-7s skipped: %s\n", "duf", options.dufSkipped.c_str());
  } else {
    row("duf", c.duf);
  }
  std::printf(
      "   CPU: user + system time of every process of a run (spt's file-system helper too), as\n"
      "   wait4 reports them; system: the system part. peak: the largest peak resident set of\n"
      "   any process of a run (ru_maxrss); sum: the peaks of its processes added up.\n");
  std::printf("   df -h here shows:\n");
  std::istringstream table(c.dfTable);
  std::string line;
  while (std::getline(table, line))
    std::printf("     %s\n", line.c_str());
}

void printFrame(const char* name, const Frame* f) {
  if (!f) {
    std::printf("   %-30s (none seen)\n", name);
    return;
  }
  std::printf("   %-30s %7zu %7zu = %5zu + %4zu %7.2f\n", name, f->bytes, f->bound.total(),
              f->bound.glyphBytes, f->bound.colourBytes,
              double(f->bytes) / double(std::max<size_t>(f->bound.total(), 1)));
}

struct Idle {
  std::vector<TerminalRun> runs;
  double share() const {  // CPU over wall time, all runs together
    double cpu = 0, wall = 0;
    for (const TerminalRun& r : runs)
      cpu += r.cost.cpuSeconds, wall += r.cost.wallSeconds;
    return wall > 0 ? cpu / wall : 0;
  }
  bool ok() const {
    return !runs.empty() &&
           std::all_of(runs.begin(), runs.end(), [](const TerminalRun& r) { return r.cost.ok; });
  }
};

Idle measureIdle(const Options& options, const fs::path& dir) {
  Idle idle;
  for (int i = 0; i < options.idleRuns; ++i)
    idle.runs.push_back(runInTerminal(options.spt, dir, false));
  return idle;
}

void printIdle(const Idle& idle) {
  std::printf(
      "\n2. A default run left alone in a terminal: no control file, no key, clock and banner;\n"
      "   a pseudo-terminal of 80 x 25, TERM=xterm-256color. CPU of the whole run (start-up\n"
      "   included) over its wall time.\n\n");
  for (const TerminalRun& r : idle.runs) {
    if (!r.cost.ok) {
      std::printf("   failed: %s %s\n", r.cost.error.c_str(), r.cost.errorOutput.c_str());
      continue;
    }
    std::printf(
        "   %.2f s, exit status %d: CPU %.1f ms = %.3f %% of one core; %d frames, %zu bytes;\n"
        "   %.1f sleeps a second, max RSS %ld KiB\n",
        r.cost.wallSeconds, r.cost.status, r.cost.cpuSeconds * 1e3,
        100 * r.cost.cpuSeconds / r.cost.wallSeconds, r.frames, r.bytes,
        double(r.cost.voluntarySwitches) / r.cost.wallSeconds, r.cost.maxRssKiB);
  }
  if (idle.ok()) std::printf("   all runs: %.3f %% of one core\n", 100 * idle.share());
}

struct Frames {
  struct Screen {
    const char* name;
    TerminalRun run;
  };
  std::vector<Screen> screens;
  std::optional<double> worstFull;  // first frame over its bound, of the worst screen
};

Frames measureFrames(const Options& options, const fs::path& dir) {
  Frames frames;
  const fs::path plain = dir / "plain", sample = dir / "sample";
  fs::create_directories(plain);
  frames.screens.push_back(
      {"default settings (no control file)", runInTerminal(options.spt, plain, true)});
  if (!options.sample.empty() && fs::exists(options.sample)) {
    fs::create_directories(sample);
    fs::copy_file(options.sample, sample / "SPACETAB.CTL", fs::copy_options::overwrite_existing);
    frames.screens.push_back({"docs/spacetab.ctl (blue, double frames, C: to D:)",
                              runInTerminal(options.spt, sample, true)});
  }
  for (const Frames::Screen& s : frames.screens) {
    if (!s.run.full) continue;
    const double ratio =
        double(s.run.full->bytes) / double(std::max<size_t>(s.run.full->bound.total(), 1));
    frames.worstFull = std::max(frames.worstFull.value_or(0), ratio);
  }
  return frames;
}

void printFrames(Frames& frames) {
  std::printf(
      "\n3. Bytes sent to the terminal, 16 colours, the real output of spt in a pseudo-terminal;\n"
      "   the complete screen is drawn again from a cleared terminal after a SIGWINCH during the\n"
      "   banner (the first frame of that screen). Bound: see docs/performance.md.\n\n"
      "   %-30s %7s %7s   %5s   %4s %7s\n",
      "frame", "bytes", "bound", "glyph", "SGR", "ratio");
  for (Frames::Screen& s : frames.screens) {
    std::printf("   %s:\n", s.name);
    if (!s.run.cost.ok) std::printf("     failed: %s\n", s.run.cost.error.c_str());
    printFrame("  first frame (full screen)", s.run.full ? &*s.run.full : nullptr);
    if (s.run.full) {
      // The same screen through the display code in 24-bit colour.
      const Frame trueColour{displayCodeFrame(s.run.fullScreen, spt::host::ColourMode::kTrueColour),
                             fullFrameBound(s.run.fullScreen, SgrColours::kTrueColour)};
      printFrame("  same, 24-bit (display code)", &trueColour);
    }
    printFrame("  clock redraw (median)", medianFrame(s.run.clock));
    printFrame("  banner step (median)", medianFrame(s.run.banner));
  }
  std::printf(
      "   (not in the bounds: each frame's 16 bytes of synchronized output, cursor moves, modes,\n"
      "   the clear)\n");
}

void printSummary(const Costs& costs, const Idle& idle, const Frames& frames) {
  std::printf("\nSummary (targets)                        spt       reference    ratio  target\n");
  if (!costs.spt.cpu.empty() && !costs.df.cpu.empty()) {
    const double cpu = Stats::mean(costs.spt.cpu) / Stats::mean(costs.df.cpu);
    const double rss = Stats::mean(costs.spt.rss) / Stats::mean(costs.df.rss);
    std::printf("   CPU time per run, ms             %9.3f  df -h %9.3f  %5.2f  <= 1    %s\n",
                Stats::mean(costs.spt.cpu) * 1e3, Stats::mean(costs.df.cpu) * 1e3, cpu,
                verdict(cpu <= 1.0));
    std::printf("   peak memory per run, KiB         %9.0f  df -h %9.0f  %5.2f  <= 1    %s\n",
                Stats::mean(costs.spt.rss), Stats::mean(costs.df.rss), rss, verdict(rss <= 1.0));
    if (!costs.duf.cpu.empty()) {
      std::printf("   CPU time per run, ms             %9.3f  duf   %9.3f  %5.2f\n",
                  Stats::mean(costs.spt.cpu) * 1e3, Stats::mean(costs.duf.cpu) * 1e3,
                  Stats::mean(costs.spt.cpu) / Stats::mean(costs.duf.cpu));
      std::printf("   peak memory per run, KiB         %9.0f  duf   %9.0f  %5.2f\n",
                  Stats::mean(costs.spt.rss), Stats::mean(costs.duf.rss),
                  Stats::mean(costs.spt.rss) / Stats::mean(costs.duf.rss));
    }
  }
  if (idle.ok())
    std::printf("   run left alone, share of a core  %8.3f%%                        < 0.5%% %s\n",
                100 * idle.share(), verdict(idle.share() < kIdleShareTarget));
  if (frames.worstFull)
    std::printf(
        "   first frame / its lower bound                                   %5.2f  <= 1.3  %s\n",
        *frames.worstFull, verdict(*frames.worstFull <= kFirstFrameTarget));
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string key = argv[i], value = argv[i + 1];
    if (key == "--spt") options.spt = value;
    if (key == "--df") options.df = value;
    if (key == "--duf") options.duf = value;
    if (key == "--no-duf") options.dufSkipped = value;
    if (key == "--sample") options.sample = value;
    if (key == "--runs") options.runs = std::max(1, std::atoi(value.c_str()));
    if (key == "--idle-runs") options.idleRuns = std::max(1, std::atoi(value.c_str()));
    if (key == "--only") options.only = value;
    if (key == "--env") options.env.push_back(value);
  }
  if (options.spt.empty()) {
    std::fprintf(stderr,
                 "usage: %s --spt PATH [--duf PATH | --no-duf REASON] [--sample CTL] [--runs N]\n"
                 "          [--idle-runs N] [--only costs|idle|frames] [--env NAME=VALUE]\n",
                 argv[0]);
    return 2;
  }
  options.spt = fs::absolute(options.spt).string();
  options.df = findOnPath(options.df);
  if (!options.duf.empty()) options.duf = findOnPath(options.duf);
  if (options.dufSkipped.empty() && options.duf.empty()) options.dufSkipped = "not found";
  collectOrphans();

  char pattern[] = "/tmp/spt-bench-XXXXXX";
  if (!mkdtemp(pattern)) {
    std::perror("mkdtemp");
    return 1;
  }
  const fs::path dir = pattern;
  std::printf("SPACETAB benchmarks of %s\n", options.spt.c_str());
  printMachine();
  std::fflush(stdout);

  const auto wanted = [&](const char* section) {
    return options.only.empty() || options.only == section;
  };
  Costs costs;
  Idle idle;
  Frames frames;
  if (wanted("costs")) {
    fs::create_directories(dir / "costs");
    costs = measureCosts(options, dir / "costs");
    printCosts(options, costs);
    std::fflush(stdout);
  }
  if (wanted("idle")) {
    fs::create_directories(dir / "idle");
    idle = measureIdle(options, dir / "idle");
    printIdle(idle);
    std::fflush(stdout);
  }
  if (wanted("frames")) {
    frames = measureFrames(options, dir);
    printFrames(frames);
  }
  printSummary(costs, idle, frames);

  std::error_code ec;
  fs::remove_all(dir, ec);
  return 0;
}
