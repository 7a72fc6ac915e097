// Process runs for the benchmarks: fork and exec with the chosen standard streams, then one poll
// loop over the child's output, its standard error and a signalfd for SIGCHLD, reaping every
// process of the tree with wait4 so that each one's rusage is counted exactly once.
#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace spt::bench {
namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kErrorOutputKept = 4096;
constexpr int kUsageFd = 3;  // where the spawner reports the program's rusage
constexpr size_t kOutputKept = 1 << 20;
// How long helpers left behind by a program may take to end after it has.
constexpr auto kOrphanGrace = std::chrono::seconds(3);

double seconds(timeval t) {
  return double(t.tv_sec) + double(t.tv_usec) / 1e6;
}

// In the child: what failed before exec, told to the parent through report; then gone.
[[noreturn]] void failChild(int report, const char* what) {
  const int error = errno;
  char text[160];
  const int n = snprintf(text, sizeof text, "%s: %s", what, strerror(error));
  if (n > 0 && write(report, text, size_t(n)) < 0) {
  }
  _exit(127);
}

// In the child: the streams, the directory, then exec. report is close-on-exec, so it closes
// unwritten when exec succeeds.
[[noreturn]] void execChild(const RunSpec& spec, int in, int out, int err, int terminal,
                            const char* terminalName, int report, int usage) {
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  if (spec.mountNamespace >= 0 && setns(spec.mountNamespace, CLONE_NEWNS) != 0)
    failChild(report, "setns");
  if (terminal >= 0) {
    setsid();
    const int slave = open(terminalName, O_RDWR);  // becomes the controlling terminal
    if (slave < 0) failChild(report, "open the pseudo-terminal");
    in = out = slave;
  }
  dup2(in, 0);
  dup2(out, 1);
  dup2(err, 2);
  if (usage >= 0) dup2(usage, kUsageFd);  // not close-on-exec: the spawner writes to it
  // Everything else of ours is close-on-exec.
  if (!spec.workingDirectory.empty() && chdir(spec.workingDirectory.c_str()) != 0)
    failChild(report, "chdir");
  std::vector<char*> argv, envp;
  static char usageFd[] = "3";
  if (!spec.spawner.empty()) {
    argv.push_back(const_cast<char*>(spec.spawner.c_str()));
    argv.push_back(usageFd);
  }
  for (const std::string& a : spec.argv)
    argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const std::string& e : spec.environment)
    envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  execve(argv[0], argv.data(), envp.data());
  failChild(report, argv[0]);
}

// The spawner's line about the program it ran (see spawn.c), added to cost; the spawner has
// ended, so the line is all there.
bool readSpawnerReport(int fd, RunCost& cost) {
  char line[200];
  const ssize_t n = read(fd, line, sizeof line - 1);
  if (n <= 0) return false;
  line[n] = '\0';
  long long user = 0, system = 0;
  long rss = 0, switches = 0;
  int status = 0;
  if (std::sscanf(line, "%lld %lld %ld %ld %d", &user, &system, &rss, &switches, &status) != 5)
    return false;
  ++cost.processes;
  cost.cpuSeconds += double(user + system) / 1e6;
  cost.systemSeconds += double(system) / 1e6;
  cost.maxRssKiB = std::max(cost.maxRssKiB, rss);
  cost.sumRssKiB += rss;
  cost.voluntarySwitches += switches;
  return true;
}

}  // namespace

void collectOrphans() {
  prctl(PR_SET_CHILD_SUBREAPER, 1L, 0L, 0L, 0L);
}

std::string findOnPath(std::string_view name) {
  if (name.find('/') != std::string_view::npos) return std::string(name);
  const char* path = getenv("PATH");
  std::string_view rest = path ? path : "/usr/local/bin:/usr/bin:/bin";
  while (!rest.empty()) {
    const size_t colon = rest.find(':');
    const std::string_view dir = rest.substr(0, colon);
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    const std::string candidate = std::string(dir.empty() ? "." : dir) + "/" + std::string(name);
    struct stat st {};
    if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        access(candidate.c_str(), X_OK) == 0)
      return candidate;
  }
  return "";
}

RunCost runMeasured(const RunSpec& spec) {
  RunCost cost;
  sigset_t child, saved;
  sigemptyset(&child);
  sigaddset(&child, SIGCHLD);
  sigprocmask(SIG_BLOCK, &child, &saved);
  const int signals = signalfd(-1, &child, SFD_CLOEXEC | SFD_NONBLOCK);

  int inPipe[2] = {-1, -1}, errPipe[2] = {-1, -1}, outPipe[2] = {-1, -1}, report[2] = {-1, -1};
  int usagePipe[2] = {-1, -1};
  int master = -1;  // what the program writes comes here: the terminal's master side or a pipe
  char terminalName[128] = "";
  bool ready = signals >= 0 && pipe2(errPipe, O_CLOEXEC) == 0 && pipe2(report, O_CLOEXEC) == 0;
  if (ready && !spec.spawner.empty()) ready = pipe2(usagePipe, O_CLOEXEC) == 0;
  if (ready && spec.terminal) {
    master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    winsize size{};
    size.ws_row = uint16_t(spec.rows);
    size.ws_col = uint16_t(spec.columns);
    ready = master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0 &&
            ptsname_r(master, terminalName, sizeof terminalName) == 0 &&
            ioctl(master, TIOCSWINSZ, &size) == 0;
  } else if (ready) {
    ready = pipe2(inPipe, O_CLOEXEC) == 0 && pipe2(outPipe, O_CLOEXEC) == 0;
    master = outPipe[0];
    outPipe[0] = -1;
  }
  if (!ready) {
    cost.error = std::string("cannot set up the run: ") + std::strerror(errno);
  } else {
    const auto start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0)
      execChild(spec, inPipe[0], outPipe[1], errPipe[1], spec.terminal ? master : -1,
                spec.terminal ? terminalName : nullptr, report[1], usagePipe[1]);
    for (int* fd : {&errPipe[1], &outPipe[1], &report[1], &usagePipe[1]}) {
      if (*fd >= 0) close(*fd);
      *fd = -1;
    }
    if (inPipe[0] >= 0) {
      close(inPipe[0]);
      inPipe[0] = -1;
      // Small inputs fit the pipe; the program reads them when it wants.
      if (!spec.input.empty() && write(inPipe[1], spec.input.data(), spec.input.size()) < 0) {
      }
      close(inPipe[1]);
      inPipe[1] = -1;
    }
    if (pid < 0) {
      cost.error = std::string("fork: ") + std::strerror(errno);
    } else {
      const auto deadline = start + std::chrono::duration_cast<Clock::duration>(
                                        std::chrono::duration<double>(spec.timeLimitSeconds));
      bool mainDone = false, timedOut = false, noChildren = false, spawnerReported = true;
      Clock::time_point mainEnd{};
      int errFd = errPipe[0];
      char buffer[65536];
      while (!(mainDone && noChildren && master < 0 && errFd < 0)) {
        const auto now = Clock::now();
        auto limit = mainDone ? std::min(deadline, mainEnd + kOrphanGrace) : deadline;
        if (now >= limit) {
          timedOut = !mainDone;
          kill(-pid, SIGKILL);  // the program's session or group, if it made one
          kill(pid, SIGKILL);
          // Whatever is left of the tree is ours to end.
          for (;;) {
            int status = 0;
            rusage usage{};
            const pid_t r = wait4(-1, &status, WNOHANG, &usage);
            if (r <= 0) break;
          }
          break;
        }
        pollfd fds[3] = {{signals, POLLIN, 0}, {master, POLLIN, 0}, {errFd, POLLIN, 0}};
        const int wait = int(std::chrono::ceil<std::chrono::milliseconds>(limit - now).count());
        if (poll(fds, 3, noChildren ? std::min(wait, 100) : wait) < 0 && errno != EINTR) break;
        if (fds[0].revents) {
          signalfd_siginfo info;
          while (read(signals, &info, sizeof info) == ssize_t(sizeof info)) {
          }
        }
        for (;;) {
          int status = 0;
          rusage usage{};
          const pid_t r = wait4(-1, &status, WNOHANG, &usage);
          if (r < 0) {
            noChildren = true;
            break;
          }
          if (r == 0) break;
          const long maxBefore = cost.maxRssKiB;
          ++cost.processes;
          cost.cpuSeconds += seconds(usage.ru_utime) + seconds(usage.ru_stime);
          cost.systemSeconds += seconds(usage.ru_stime);
          cost.maxRssKiB = std::max(cost.maxRssKiB, long(usage.ru_maxrss));
          cost.sumRssKiB += long(usage.ru_maxrss);
          cost.voluntarySwitches += usage.ru_nvcsw;
          if (r == pid && !spec.spawner.empty()) {
            // The spawner's own costs are not the program's: take what it reports instead.
            --cost.processes;
            cost.cpuSeconds -= seconds(usage.ru_utime) + seconds(usage.ru_stime);
            cost.systemSeconds -= seconds(usage.ru_stime);
            cost.voluntarySwitches -= usage.ru_nvcsw;
            cost.sumRssKiB -= long(usage.ru_maxrss);
            cost.maxRssKiB = maxBefore;
            spawnerReported = readSpawnerReport(usagePipe[0], cost);
          }
          if (r == pid) {
            mainDone = true;
            mainEnd = Clock::now();
            cost.wallSeconds = std::chrono::duration<double>(mainEnd - start).count();
            cost.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
          }
        }
        if (master >= 0 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
          const ssize_t n = read(master, buffer, sizeof buffer);
          if (n > 0) {
            if (cost.output.size() < kOutputKept) cost.output.append(buffer, size_t(n));
            if (spec.onOutput) spec.onOutput(std::string_view(buffer, size_t(n)), pid, master);
          } else if (n == 0 || errno != EINTR) {
            close(master);  // the pipe's end, or EIO: every holder of the terminal closed it
            master = -1;
          }
        }
        if (errFd >= 0 && (fds[2].revents & (POLLIN | POLLHUP | POLLERR))) {
          const ssize_t n = read(errFd, buffer, sizeof buffer);
          if (n > 0) {
            if (cost.errorOutput.size() < kErrorOutputKept)
              cost.errorOutput.append(buffer, size_t(n));
          } else if (n == 0 || errno != EINTR) {
            close(errFd);
            errFd = -1;
          }
        }
      }
      errPipe[0] = errFd;
      char why[200];
      const ssize_t said = read(report[0], why, sizeof why);  // the child has ended: never waits
      if (said > 0) {
        cost.error = "could not start it: " + std::string(why, size_t(said));
      } else if (timedOut) {
        cost.error = "did not end within " + std::to_string(int(spec.timeLimitSeconds)) + " s";
      } else if (!mainDone) {
        cost.error = "lost track of the process";
      } else if (!spawnerReported) {
        cost.error = "the spawner reported nothing";
      } else {
        cost.ok = true;
      }
    }
  }
  for (int fd : {inPipe[0], inPipe[1], errPipe[0], errPipe[1], outPipe[0], outPipe[1], master,
                 signals, usagePipe[0], usagePipe[1]})
    if (fd >= 0) close(fd);
  sigprocmask(SIG_SETMASK, &saved, nullptr);
  return cost;
}

}  // namespace spt::bench
