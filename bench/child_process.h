// Runs a program as a benchmark sees it: its whole process tree's CPU time and peak memory
// (helpers it forked and left behind included), its wall time, and, in a pseudo-terminal, every
// byte it sends to the terminal. Waits by poll(2) on a signalfd; never spins.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace spt::bench {

struct RunSpec {
  std::vector<std::string> argv;  ///< argv[0] is the program's path
  std::vector<std::string> environment;
  std::string workingDirectory;  ///< "" keeps the benchmark's own
  std::string input;             ///< standard input: these bytes through a pipe, then its end
  /// Standard output goes to a pipe; with terminal, standard input and output are a
  /// pseudo-terminal of this size instead (input then unused).
  bool terminal = false;
  int rows = 25, columns = 80;
  /// Called with each piece of output as it comes, the program's pid and the descriptor its
  /// output comes from (a terminal's master side takes keys written to it).
  std::function<void(std::string_view bytes, pid_t pid, int master)> onOutput;
  /// A small program that starts argv and reports its rusage (bench/spawn.c), or "": the
  /// program's peak memory then includes what the benchmark's own fork of itself mapped.
  std::string spawner;
  /// A mount namespace (a descriptor of /proc/PID/ns/mnt) to run the program in; -1: ours.
  int mountNamespace = -1;
  double timeLimitSeconds = 60;  ///< then the tree is killed and the run counts as failed
};

struct RunCost {
  bool ok = false;             ///< ran, ended by itself, within the time limit
  int status = -1;             ///< exit status, or 128 + signal
  double cpuSeconds = 0;       ///< user + system, every process of the tree
  double systemSeconds = 0;    ///< the system part of it
  long maxRssKiB = 0;          ///< the largest peak resident set of any process of the tree
  long sumRssKiB = 0;          ///< the peaks of the processes collected here, added up
  long voluntarySwitches = 0;  ///< times a process of the tree went to sleep
  int processes = 0;        ///< processes collected here (those the program reaped are in its own)
  double wallSeconds = 0;   ///< start to the program's exit
  std::string error;        ///< what went wrong, when !ok
  std::string output;       ///< its standard output (the first megabyte)
  std::string errorOutput;  ///< the first bytes of its standard error
};

/// Makes this process the one that collects orphaned descendants (PR_SET_CHILD_SUBREAPER), so
/// that helpers a program leaves running are counted too. Call once, before any run.
void collectOrphans();

RunCost runMeasured(const RunSpec& spec);

/// Where a program is found on PATH; "" when nowhere.
std::string findOnPath(std::string_view name);

}  // namespace spt::bench
