// The real program against its targets, side by side with df -h and duf on the same machine:
// the CPU time and peak memory of whole runs (the screen, --list, --json, --check), the CPU
// share of a run left alone in a terminal from its first complete screen, and the bytes of its
// frames against their lower bounds. Prints; asserts nothing.
#include <fcntl.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "frame_bounds.h"
#include "platform/cp437.h"
#include "platform/host/terminal/ansi_writer.h"
#include "platform/video_memory.h"
#include "vt/vt_screen.h"

namespace {

using namespace spt::bench;
namespace fs = std::filesystem;

// Targets: CPU and peak memory as times df -h's on the same file systems (the median of the
// rounds' own ratios), one drive and with the many mounts.
struct ModeTargets {
  const char* row;
  double cpuOne, cpuMany;
};
constexpr ModeTargets kModeTargets[] = {
    {"spt --list", 1.00, 1.40},
    {"spt --check", 0.92, 0.75},
    {"spt --json", 1.25, 1.50},
    {"spt C:", 1.60, 0.90},
};
constexpr double kPeakOneTarget = 0.75;        // every mode, one drive
constexpr double kPeakManyTarget = 0.85;       // and with the many mounts
constexpr double kFirstFrameMsTarget = 3;      // exec to the complete first screen, median
constexpr double kIdleShareTarget = 0.0005;    // of one core, from the first complete screen
constexpr double kRunBytesTarget = 16 * 1024;  // a whole default run
constexpr double kFirstFrameTarget = 1.3;      // times the lower bound

// The modes that draw nothing, as the table names their rows.
constexpr const char* kScriptRows[] = {"spt --list", "spt --json", "spt --check"};

struct Options {
  std::string spt;
  std::string df = "df";
  std::string floor;       // the floor program
  std::string spawn;       // the small process whole runs are started from
  std::string duf;         // "" when skipped
  std::string dufSkipped;  // why
  std::string dfc;         // "" when skipped
  std::string dfcSkipped;  // why
  int mounts = 300;        // extra mounts of the second scenario
  int frameRuns = 15;
  std::string sample;  // a control file for the second screen
  int runs = 201;      // rounds: the ratios move by more than the steps between targets below 200
  int idleRuns = 2;
  std::string only;              // one section alone (costs, idle, frames), for quick comparisons
  std::vector<std::string> env;  // more environment for spt's runs
};

struct Stats {
  std::vector<int> rounds;  // the round of each figure below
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

RunSpec plainRun(std::vector<std::string> argv, const fs::path& dir) {
  RunSpec spec;
  spec.argv = std::move(argv);
  spec.environment = baseEnvironment(dir.string());
  spec.workingDirectory = dir.string();
  spec.input = "x";
  return spec;
}

void record(Stats& stats, const RunCost& cost, int round) {
  if (!cost.ok) {
    ++stats.failures;
    stats.lastError = cost.error;
    return;
  }
  stats.rounds.push_back(round);
  stats.cpu.push_back(cost.cpuSeconds);
  stats.sys.push_back(cost.systemSeconds);
  stats.rss.push_back(double(cost.maxRssKiB));
  stats.rssSum.push_back(double(cost.sumRssKiB));
}

// --- The table: every program on the same drives, one drive and many mounts

/// One row of the table: a command and what its runs gave.
struct Row {
  std::string name;
  RunSpec spec;
  Stats stats;
};

struct Scenario {
  std::string name;
  std::string skipped;  // why it was not measured, "" when it was
  std::vector<Row> rows;
  std::string dfLines;  // how many file systems df -h lists here
};

/// A private mount namespace holding count extra tmpfs mounts, kept by a child of ours until
/// the benchmark ends; runs enter it with setns before exec.
struct MountSpace {
  int namespaceFd = -1;
  int hold = -1;  // its end of the pipe the keeper waits on
  std::string skipped;

  ~MountSpace() {
    if (namespaceFd >= 0) close(namespaceFd);
    if (hold >= 0) close(hold);  // the keeper ends, and the mounts with its namespace
  }
};

void makeMounts(MountSpace& space, const fs::path& dir, int count) {
  int ready[2], hold[2];
  if (pipe2(ready, O_CLOEXEC) != 0 || pipe2(hold, O_CLOEXEC) != 0) {
    space.skipped = std::string("pipe: ") + std::strerror(errno);
    return;
  }
  // The keeper is no child of ours (a second fork, before we collect orphans): a run waits
  // until every process it left has ended, and the keeper lives on till the end.
  const pid_t middle = fork();
  if (middle == 0 && fork() != 0) _exit(0);
  if (middle == 0) {
    close(ready[0]);
    close(hold[1]);
    auto fail = [&](const std::string& what) {
      const std::string text = what + ": " + std::strerror(errno);
      if (write(ready[1], text.data(), text.size()) < 0) {
      }
      _exit(1);
    };
    if (unshare(CLONE_NEWNS) != 0) fail("unshare(CLONE_NEWNS)");
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
      fail("mount --make-rprivate /");
    for (int i = 0; i < count; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "m%03d", i);
      const fs::path point = dir / name;
      std::error_code ec;
      fs::create_directories(point, ec);
      if (mount("spt-bench", point.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k") != 0)
        fail("mount tmpfs");
    }
    const std::string ok = "ok " + std::to_string(getpid());
    if (write(ready[1], ok.data(), ok.size()) < 0) {
    }
    char byte;
    while (read(hold[0], &byte, 1) < 0 && errno == EINTR) {
    }
    _exit(0);
  }
  close(ready[1]);
  close(hold[0]);
  space.hold = hold[1];
  if (middle < 0) {
    space.skipped = std::string("fork: ") + std::strerror(errno);
    close(ready[0]);
    return;
  }
  waitpid(middle, nullptr, 0);
  char answer[200];
  const ssize_t n = read(ready[0], answer, sizeof answer);
  close(ready[0]);
  const std::string said = n > 0 ? std::string(answer, size_t(n)) : "";
  const int pid = said.starts_with("ok ") ? std::atoi(said.c_str() + 3) : 0;
  if (pid > 0) {
    space.namespaceFd =
        open(("/proc/" + std::to_string(pid) + "/ns/mnt").c_str(), O_RDONLY | O_CLOEXEC);
    if (space.namespaceFd < 0)
      space.skipped = std::string("open its namespace: ") + std::strerror(errno);
  } else {
    space.skipped = !said.empty() ? said : "the namespace keeper ended";
  }
}

// Runs every row of the scenarios in turn, round after round, the order turned each round so
// that each command follows each of the others equally often (what ran just before shows in the
// figures); two rounds first to warm the caches.
void measureRows(std::vector<Scenario>& scenarios, int runs) {
  std::vector<Row*> order;
  for (Scenario& scenario : scenarios)
    if (scenario.skipped.empty())
      for (Row& row : scenario.rows)
        order.push_back(&row);
  if (order.empty()) return;
  for (int round = -2; round < runs; ++round) {
    for (size_t i = 0; i < order.size(); ++i) {
      Row& row = *order[(i + size_t(round + 2)) % order.size()];
      const RunCost cost = runMeasured(row.spec);
      if (round >= 0) record(row.stats, cost, round);
    }
  }
}

std::string sptControlFile() {
  // Five items, so that spt does not ask for Enter about a short file; one tick a banner step.
  return "FI=C\nLA=C\nEX=@\nDE=01\nSC=0\n";
}

std::vector<Row> rowsFor(const Options& options, const fs::path& dir, int mountNamespace) {
  std::vector<Row> rows;
  auto add = [&](const std::string& name, std::vector<std::string> argv) {
    RunSpec spec = plainRun(std::move(argv), dir);
    spec.mountNamespace = mountNamespace;
    spec.spawner = options.spawn;
    rows.push_back({name, std::move(spec), {}});
  };
  const auto withOurEnvironment = [&] {
    rows.back().spec.environment.insert(rows.back().spec.environment.end(), options.env.begin(),
                                        options.env.end());
  };
  add("floor (statvfs, 2 KB)", {options.floor});
  add("spt C:", {options.spt, "C:"});
  withOurEnvironment();
  // Without an argument: every file system of the map, lettered or not (what df -h lists);
  // the check, every lettered one.
  for (const char* name : kScriptRows) {
    add(name, {options.spt, std::string(name).substr(4)});
    withOurEnvironment();
  }
  add("df -h", {options.df, "-h"});
  if (!options.duf.empty()) add("duf", {options.duf});
  if (!options.dfc.empty()) add("dfc", {options.dfc});
  return rows;
}

const Row* findRow(const Scenario& scenario, std::string_view name) {
  for (const Row& row : scenario.rows)
    if (row.name == name) return &row;
  return nullptr;
}

// The median over the rounds of the row's figure over df -h's in the same round: commands run
// side by side are set against each other, so that the machine's drift between rounds cancels.
std::optional<double> medianRatio(const Scenario& scenario, const Row& row,
                                  std::vector<double> Stats::*field) {
  const Row* df = findRow(scenario, "df -h");
  if (df == nullptr) return std::nullopt;
  std::vector<std::optional<double>> base;
  for (size_t i = 0; i < df->stats.rounds.size(); ++i) {
    const size_t round = size_t(df->stats.rounds[i]);
    if (base.size() <= round) base.resize(round + 1);
    base[round] = (df->stats.*field)[i];
  }
  std::vector<double> ratios;
  for (size_t i = 0; i < row.stats.rounds.size(); ++i) {
    const size_t round = size_t(row.stats.rounds[i]);
    if (round < base.size() && base[round] && *base[round] > 0)
      ratios.push_back((row.stats.*field)[i] / *base[round]);
  }
  if (ratios.empty()) return std::nullopt;
  return Stats::median(ratios);
}

// --- The terminal

struct Frame {
  size_t bytes = 0;
  LowerBound bound;
};

// The screen without the clock's ten cells (row 3, columns 42-51) and the banner row.
bool sameScreen(const std::vector<VtCell>& a, const std::vector<VtCell>& b) {
  for (int row = 1; row <= 24; ++row)
    for (int column = 1; column <= 80; ++column) {
      if (row == 3 && column >= 42 && column <= 51) continue;
      const size_t i = size_t((row - 1) * 80 + column - 1);
      if (!looksLike(a[i], b[i])) return false;
    }
  return true;
}

// The CPU time so far of a process and of its children (not their children), every thread
// counted: the sum of the threads' run times the scheduler keeps (/proc/PID/task/TID/schedstat,
// nanoseconds). Threads that ended before are not in it.
double treeCpuSeconds(pid_t root) {
  const auto processCpu = [](const std::string& pidDir) {
    double total = 0;
    std::error_code ec;
    for (const fs::directory_entry& task : fs::directory_iterator(pidDir + "/task", ec)) {
      std::ifstream in(task.path() / "schedstat");
      unsigned long long ns = 0;
      if (in >> ns) total += double(ns) / 1e9;
    }
    return total;
  };
  double total = processCpu("/proc/" + std::to_string(root));
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || !std::isdigit(static_cast<unsigned char>(name[0]))) continue;
    std::ifstream in(entry.path() / "stat");
    std::string stat;
    std::getline(in, stat);
    // "pid (comm) state ppid ...": the name may hold blanks and brackets, the last ")" ends it.
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(stat.substr(close + 1));
    std::string state;
    pid_t parent = 0;
    if (rest >> state >> parent && parent == root) total += processCpu(entry.path().string());
  }
  return total;
}

struct TerminalRun {
  RunCost cost;
  /// The first complete screen: when it was out (seconds from the start) and the CPU time of
  /// the run and its helpers by then.
  std::optional<double> completeAt, cpuAtComplete;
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
  // Until the banner's first step, each frame with its screen, its time and the CPU so far: the
  // first of them that shows the final screen is the first complete one.
  struct Sample {
    std::vector<VtCell> cells;
    double at, cpu;
  };
  std::vector<Sample> samples;
  RunSpec spec;
  spec.argv = {spt};
  spec.environment = baseEnvironment(dir.string());
  // A UTF-8 terminal, as the frames' lower bounds reckon it; the C locale would draw in ASCII.
  spec.environment.insert(spec.environment.end(), {"TERM=xterm-256color", "LANG=C.UTF-8"});
  spec.workingDirectory = dir.string();
  spec.terminal = true;
  spec.onOutput = [&](std::string_view bytes, pid_t pid, int) {
    run.bytes += bytes.size();
    for (const std::string& frame : splitter.feed(bytes)) {
      ++run.frames;
      const std::vector<VtCell> before = model.cells();
      const VtCell pen = model.pen();
      model.feed(frame);
      const std::vector<VtCell>& after = model.cells();
      if (run.banner.empty()) {
        const double at =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        samples.push_back({after, at, treeCpuSeconds(pid)});
      }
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
  const std::vector<VtCell> final = model.cells();
  for (const Sample& sample : samples) {
    if (!sameScreen(sample.cells, final)) continue;
    run.completeAt = sample.at;
    run.cpuAtComplete = sample.cpu;
    break;
  }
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

// --- The first frame: exec to the complete main screen

// One `spt C:` in a pseudo-terminal of 80 x 25: milliseconds from the fork to the output after
// which the terminal shows the screen as it stands, complete, 300 ms later (then a key ends it).
std::optional<double> firstFrameMs(const Options& options, const fs::path& dir) {
  using Clock = std::chrono::steady_clock;
  spt::tools::VtScreen model(25, 80);
  std::vector<std::pair<double, std::vector<VtCell>>> seen;  // after each piece of output
  bool keyed = false;
  size_t complete = 0;  // pieces seen when the key went
  RunSpec spec;
  spec.argv = {options.spt, "C:"};
  spec.environment = baseEnvironment(dir.string());
  // A UTF-8 terminal, as the frames' lower bounds reckon it; the C locale would draw in ASCII.
  spec.environment.insert(spec.environment.end(), {"TERM=xterm-256color", "LANG=C.UTF-8"});
  spec.environment.insert(spec.environment.end(), options.env.begin(), options.env.end());
  spec.workingDirectory = dir.string();
  spec.terminal = true;
  spec.timeLimitSeconds = 20;
  const auto start = Clock::now();
  spec.onOutput = [&](std::string_view bytes, pid_t, int master) {
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    model.feed(bytes);
    if (keyed) return;
    seen.emplace_back(ms, model.cells());
    if (ms > 300) {
      complete = seen.size();
      keyed = write(master, "x", 1) == 1;
    }
  };
  const RunCost cost = runMeasured(spec);
  if (!cost.ok || complete == 0) return std::nullopt;
  const std::vector<VtCell>& final = seen[complete - 1].second;
  for (const auto& [ms, cells] : seen)
    if (sameScreen(cells, final)) return ms;
  return std::nullopt;
}

std::vector<double> measureFirstFrames(const Options& options, const fs::path& dir) {
  std::vector<double> times;
  for (int i = 0; i < options.frameRuns; ++i)
    if (const auto ms = firstFrameMs(options, dir)) times.push_back(*ms);
  return times;
}

// --- Printing

const char* verdict(bool met) {
  return met ? "met" : "MISSED";
}

void printTable(const Options& options, const std::vector<Scenario>& scenarios,
                const std::vector<double>& firstFrames) {
  std::printf(
      "\n1. Whole runs, %d rounds: every command once a round, in turn (order turned every\n"
      "   round), with only PATH and HOME set (the C locale). spt C: runs in a directory\n"
      "   holding SPACETAB.CTL (FI=C, LA=C, EX=@, DE=01, SC=0) with `x` on standard input;\n"
      "   --list, --json and --check without an argument (every file system of the map);\n"
      "   every command writes to a pipe. CPU: user + system of every process of a run from\n"
      "   wait4 (helpers included); peak: the largest max RSS among them. Medians; the ratios\n"
      "   are the medians of each round's own ratio to df -h.\n\n",
      options.runs);
  std::printf("   %-13s %-22s %9s %8s %10s %8s\n", "drives", "command", "CPU ms", "/ df -h",
              "peak KiB", "/ df -h");
  for (const Scenario& scenario : scenarios) {
    if (!scenario.skipped.empty()) {
      std::printf("   %-13s skipped: %s\n", scenario.name.c_str(), scenario.skipped.c_str());
      continue;
    }
    for (const Row& row : scenario.rows) {
      if (row.stats.cpu.empty()) {
        std::printf("   %-13s %-22s failed: %s\n", scenario.name.c_str(), row.name.c_str(),
                    row.stats.lastError.c_str());
        continue;
      }
      const double cpu = Stats::median(row.stats.cpu), rss = Stats::median(row.stats.rss);
      std::printf("   %-13s %-22s %9.3f %8.2f %10.0f %8.2f\n", scenario.name.c_str(),
                  row.name.c_str(), cpu * 1e3, medianRatio(scenario, row, &Stats::cpu).value_or(0),
                  rss, medianRatio(scenario, row, &Stats::rss).value_or(0));
    }
    std::printf("   %-13s (df -h lists %s file systems)\n", "", scenario.dfLines.c_str());
  }
  if (options.duf.empty()) std::printf("   duf skipped: %s\n", options.dufSkipped.c_str());
  if (options.dfc.empty()) std::printf("   dfc skipped: %s\n", options.dfcSkipped.c_str());
  if (!firstFrames.empty()) {
    const auto [lo, hi] = std::minmax_element(firstFrames.begin(), firstFrames.end());
    std::printf(
        "\n   First complete screen of `spt C:` in an 80 x 25 pseudo-terminal, fork to the last\n"
        "   byte of it: median %.2f ms (%.2f to %.2f ms over %zu runs)\n",
        Stats::median(firstFrames), *lo, *hi, firstFrames.size());
  }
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
  double share() const {  // CPU over wall time, all runs together, start-up included
    double cpu = 0, wall = 0;
    for (const TerminalRun& r : runs)
      cpu += r.cost.cpuSeconds, wall += r.cost.wallSeconds;
    return wall > 0 ? cpu / wall : 0;
  }
  // The same from each run's first complete screen to its exit; nullopt when a run's complete
  // screen was not seen.
  std::optional<double> shareFromScreen() const {
    double cpu = 0, wall = 0;
    for (const TerminalRun& r : runs) {
      if (!r.completeAt) return std::nullopt;
      cpu += r.cost.cpuSeconds - *r.cpuAtComplete;
      wall += r.cost.wallSeconds - *r.completeAt;
    }
    return wall > 0 ? std::optional(cpu / wall) : std::nullopt;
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
      "   a pseudo-terminal of 80 x 25, TERM=xterm-256color, LANG=C.UTF-8. CPU over wall time\n"
      "   from the first complete screen to the exit (the run's own threads and its helper; CPU\n"
      "   at the screen from the scheduler's counts, at the exit from wait4), and of the whole\n"
      "   run.\n\n");
  for (const TerminalRun& r : idle.runs) {
    if (!r.cost.ok) {
      std::printf("   failed: %s %s\n", r.cost.error.c_str(), r.cost.errorOutput.c_str());
      continue;
    }
    if (r.completeAt) {
      const double cpu = r.cost.cpuSeconds - *r.cpuAtComplete;
      const double wall = r.cost.wallSeconds - *r.completeAt;
      std::printf("   complete screen at %.1f ms, then %.2f s: CPU %.2f ms = %.3f %% of one core\n",
                  *r.completeAt * 1e3, wall, cpu * 1e3, 100 * cpu / wall);
    } else {
      std::printf("   the complete screen was not seen\n");
    }
    std::printf(
        "   whole run %.2f s, exit status %d: CPU %.1f ms = %.3f %% of one core; %d frames,\n"
        "   %zu bytes; %.1f sleeps a second, max RSS %ld KiB\n",
        r.cost.wallSeconds, r.cost.status, r.cost.cpuSeconds * 1e3,
        100 * r.cost.cpuSeconds / r.cost.wallSeconds, r.frames, r.bytes,
        double(r.cost.voluntarySwitches) / r.cost.wallSeconds, r.cost.maxRssKiB);
  }
  if (!idle.ok()) return;
  if (const auto share = idle.shareFromScreen())
    std::printf("   all runs from the complete screen: %.3f %% of one core\n", 100 * *share);
  std::printf("   all runs, whole: %.3f %% of one core\n", 100 * idle.share());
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

void printSummary(const std::vector<Scenario>& scenarios, const std::vector<double>& firstFrames,
                  const Idle& idle, const Frames& frames) {
  std::printf("\nSummary (targets)                                        figure   target\n");
  auto ratio = [&](size_t scenario, std::string_view name,
                   std::vector<double> Stats::*field) -> std::optional<double> {
    if (scenario >= scenarios.size() || !scenarios[scenario].skipped.empty()) return std::nullopt;
    const Row* row = findRow(scenarios[scenario], name);
    return row ? medianRatio(scenarios[scenario], *row, field) : std::nullopt;
  };
  auto line = [](const char* what, std::optional<double> figure, int decimals, const char* target,
                 bool met) {
    if (!figure) {
      std::printf("   %-51s %9s   %-8s not measured\n", what, "-", target);
      return;
    }
    std::printf("   %-51s %9.*f   %-8s %s\n", what, decimals, *figure, target, verdict(met));
  };
  const auto atMost = [](double target) {
    char text[16];
    std::snprintf(text, sizeof text, "<= %.2f", target);
    return std::string(text);
  };
  const auto ratios = [&](const ModeTargets& mode) {
    const std::string n = mode.row;
    const auto one = ratio(0, n, &Stats::cpu), many = ratio(1, n, &Stats::cpu);
    line((n + " CPU / df -h, one drive").c_str(), one, 2, atMost(mode.cpuOne).c_str(),
         one && *one <= mode.cpuOne);
    line((n + " CPU / df -h, many mounts").c_str(), many, 2, atMost(mode.cpuMany).c_str(),
         many && *many <= mode.cpuMany);
    const auto peakOne = ratio(0, n, &Stats::rss), peakMany = ratio(1, n, &Stats::rss);
    line((n + " peak memory / df -h, one drive").c_str(), peakOne, 2,
         atMost(kPeakOneTarget).c_str(), peakOne && *peakOne <= kPeakOneTarget);
    line((n + " peak memory / df -h, many mounts").c_str(), peakMany, 2,
         atMost(kPeakManyTarget).c_str(), peakMany && *peakMany <= kPeakManyTarget);
  };
  for (const ModeTargets& mode : kModeTargets)
    ratios(mode);
  std::optional<double> first;
  if (!firstFrames.empty()) first = Stats::median(firstFrames);
  line("first complete screen, ms (median)", first, 2, "<= 3",
       first && *first <= kFirstFrameMsTarget);
  std::optional<double> share, bytes;
  if (idle.ok()) {
    if (const auto s = idle.shareFromScreen()) share = 100 * *s;
    bytes = double(idle.runs.front().bytes);
  }
  line("left alone from its complete screen, % of a core", share, 3, "<= 0.05",
       share && *share <= 100 * kIdleShareTarget);
  line("bytes of a whole default run", bytes, 0, "< 16384", bytes && *bytes < kRunBytesTarget);
  line("first frame / its lower bound", frames.worstFull, 2, "<= 1.3",
       frames.worstFull && *frames.worstFull <= kFirstFrameTarget);
}
}  // namespace

int main(int argc, char** argv) {
  Options options;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string key = argv[i], value = argv[i + 1];
    if (key == "--spt") options.spt = value;
    if (key == "--floor") options.floor = value;
    if (key == "--spawn") options.spawn = fs::absolute(value).string();
    if (key == "--df") options.df = value;
    if (key == "--duf") options.duf = value;
    if (key == "--no-duf") options.dufSkipped = value;
    if (key == "--dfc") options.dfc = value;
    if (key == "--no-dfc") options.dfcSkipped = value;
    if (key == "--sample") options.sample = value;
    if (key == "--runs") options.runs = std::max(1, std::atoi(value.c_str()));
    if (key == "--mounts") options.mounts = std::max(0, std::atoi(value.c_str()));
    if (key == "--frame-runs") options.frameRuns = std::max(1, std::atoi(value.c_str()));
    if (key == "--idle-runs") options.idleRuns = std::max(1, std::atoi(value.c_str()));
    if (key == "--only") options.only = value;
    if (key == "--env") options.env.push_back(value);
  }
  if (options.spt.empty() || options.floor.empty()) {
    std::fprintf(stderr,
                 "usage: %s --spt PATH --floor PATH [--spawn PATH] [--duf PATH | --no-duf REASON]\n"
                 "          [--dfc PATH | --no-dfc REASON] [--sample CTL] [--runs N] [--mounts N]\n"
                 "          [--frame-runs N] [--idle-runs N] [--only costs|idle|frames]\n"
                 "          [--env NAME=VALUE]\n",
                 argv[0]);
    return 2;
  }
  options.spt = fs::absolute(options.spt).string();
  options.floor = fs::absolute(options.floor).string();
  options.df = findOnPath(options.df);
  if (!options.duf.empty()) options.duf = findOnPath(options.duf);
  if (options.dufSkipped.empty() && options.duf.empty()) options.dufSkipped = "not found";
  if (!options.dfc.empty()) options.dfc = findOnPath(options.dfc);
  if (options.dfcSkipped.empty() && options.dfc.empty()) options.dfcSkipped = "not found";
  char pattern[] = "/tmp/spt-bench-XXXXXX";
  if (!mkdtemp(pattern)) {
    std::perror("mkdtemp");
    return 1;
  }
  const fs::path dir = pattern;
  MountSpace mounts;
  if (options.only.empty() || options.only == "costs")
    makeMounts(mounts, dir / "mounts", options.mounts);
  collectOrphans();
  std::printf("SPACETAB benchmarks of %s\n", options.spt.c_str());
  printMachine();
  std::fflush(stdout);

  const auto wanted = [&](const char* section) {
    return options.only.empty() || options.only == section;
  };
  std::vector<Scenario> scenarios;
  std::vector<double> firstFrames;
  Idle idle;
  Frames frames;
  {
    if (wanted("costs")) {
      const fs::path work = dir / "costs";
      fs::create_directories(work);
      writeFile(work / "SPACETAB.CTL", sptControlFile());
      scenarios.push_back({"one drive", "", rowsFor(options, work, -1), ""});
      Scenario many{"+" + std::to_string(options.mounts) + " mounts", mounts.skipped, {}, ""};
      if (many.skipped.empty()) many.rows = rowsFor(options, work, mounts.namespaceFd);
      scenarios.push_back(std::move(many));
      for (Scenario& scenario : scenarios) {
        if (!scenario.skipped.empty()) continue;
        if (const Row* df = findRow(scenario, "df -h")) {
          const std::string text = runMeasured(df->spec).output;
          scenario.dfLines =
              std::to_string(std::max<long>(0, std::count(text.begin(), text.end(), '\n') - 1));
        }
      }
      measureRows(scenarios, options.runs);
      firstFrames = measureFirstFrames(options, work);
      printTable(options, scenarios, firstFrames);
      std::fflush(stdout);
    }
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
  printSummary(scenarios, firstFrames, idle, frames);

  std::error_code ec;
  fs::remove_all(dir, ec);
  return 0;
}
