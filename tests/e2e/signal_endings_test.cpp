// The built spt ended by signals and by its output: on a terminal that stopped reading, by every
// kind of ending signal (the parent must see the death by that signal), under job control in an
// interactive bash (Ctrl-Z, bg, fg, a start in the background), and with standard output on a
// full disk or a pipe nobody reads. Standard error never carries a control byte.
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>

#include "driver/texts.h"
#include "e2e/spt_pane.h"
#include "support/control_text.h"
#include "support/shell.h"
#include "support/temp_tree.h"

namespace spt::test {
namespace {

using namespace std::chrono_literals;

// A delay of 20 ticks a banner step: left alone the banner would run for 34 s.
const std::string kSlowBanner = test::controlText('C', {"BO=2", "DE=20"});
// A delay of one tick: the banner runs out by itself in under 2 s.
const std::string kQuickBanner = test::controlText('C', {"BO=2", "DE=01"});

bool sameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// spt on a pseudo-terminal of its own, a direct child of the test, so that its wait status shows
// how it ended. The terminal is read only when the test says so.
class PtyRun {
 public:
  enum class Group {
    kSessionLeader,  ///< the terminal is its controlling one; its process group is orphaned
    kJob,            ///< a process group of its own in the test's session, as a shell's job
  };
  explicit PtyRun(const TempTree& tree, Group group = Group::kSessionLeader)
      : tree_(tree), group_(group) {}
  ~PtyRun() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
    if (slave_ >= 0) close(slave_);
  }

  /// before: shell words run before spt is started in the same shell ("trap '' TSTP;"); under:
  /// a command that runs spt ("strace -f"), which is then the test's child instead.
  bool start(const std::string& env, const std::string& arguments, const std::string& before = "",
             const std::string& under = "") {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return false;
    const char* name = ptsname(master_);
    if (name == nullptr) return false;
    slave_ = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave_ < 0) return false;
    const winsize size{25, 80, 0, 0};
    ioctl(master_, TIOCSWINSZ, &size);
    tcgetattr(slave_, &before_);
    const std::string command = before + "cd " + quote(tree_.root()) + " && ulimit -c 0 && exec " +
                                under + " " + sptCommand("TERM=xterm " + env, arguments) + " 2> " +
                                quote(tree_.path("stderr"));
    pid_ = fork();
    if (pid_ == 0) {
      if (group_ == Group::kJob) {
        setpgid(0, 0);  // its parent, the test, is in another group of the session
      } else {
        setsid();
        ioctl(slave_, TIOCSCTTY, 0);
      }
      dup2(slave_, 0);
      dup2(slave_, 1);
      execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    return pid_ > 0;
  }

  /// Whether spt has put the terminal in its own modes.
  bool modesTaken() const {
    termios now{};
    return tcgetattr(slave_, &now) == 0 && !sameModes(now, before_);
  }
  bool modesAsBefore() const {
    termios now{};
    return tcgetattr(slave_, &now) == 0 && sameModes(now, before_);
  }
  /// What is waiting to be read on the terminal.
  int pending() const {
    int n = 0;
    ioctl(master_, FIONREAD, &n);
    return n;
  }
  /// Reads what spt has written so far.
  std::string drain() {
    std::string bytes;
    char buffer[65536];
    while (pending() > 0) {
      const ssize_t n = read(master_, buffer, sizeof buffer);
      if (n <= 0) break;
      bytes.append(buffer, size_t(n));
    }
    output_ += bytes;
    return bytes;
  }
  const std::string& output() const { return output_; }
  /// The terminal's file name.
  std::string terminalName() const { return ptsname(master_); }
  /// Keys typed on the terminal.
  bool type(const std::string& keys) const {
    return write(master_, keys.data(), keys.size()) == ssize_t(keys.size());
  }
  void resize(int rows, int columns) const {
    const winsize size{uint16_t(rows), uint16_t(columns), 0, 0};
    ioctl(master_, TIOCSWINSZ, &size);
  }
  void signal(int number) const { kill(pid_, number); }
  pid_t pid() const { return pid_; }
  /// A terminal that reads nothing any more (an ssh session whose network died): resizes, each
  /// a repaint, until it takes no more bytes; none smaller than the screen, which the hand-back
  /// would say on standard error. Whether it filled up.
  bool fillUp() const {
    int last = -1, unchanged = 0;
    for (int i = 0; i < 500 && unchanged < 20; ++i) {
      resize(25 + i % 2, 80 + i % 3);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      const int now = pending();
      unchanged = now == last ? unchanged + 1 : 0;
      last = now;
    }
    return unchanged >= 20;
  }

  /// The wait status once spt has ended within the limit (reading the terminal meanwhile when
  /// asked to); -1 when it did not.
  int wait(std::chrono::milliseconds limit, bool reading) {
    int status = -1;
    eventually(
        [&] {
          if (reading) drain();
          if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
          pid_ = -1;
          return true;
        },
        limit);
    if (reading) drain();
    return pid_ < 0 ? status : -1;
  }

 private:
  const TempTree& tree_;
  const Group group_;
  int master_ = -1, slave_ = -1;
  pid_t pid_ = -1;
  termios before_{};
  std::string output_;
};

std::string describe(int status) {
  if (status == -1) return "still running";
  if (WIFSIGNALED(status)) return std::string("killed by ") + strsignal(WTERMSIG(status));
  return "exited with " + std::to_string(WEXITSTATUS(status));
}

// Whether the process has a thread of that name.
bool hasThread(int pid, const std::string& name) {
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(tasks, error))
    if (readFile(entry.path() / "comm") == name + "\n") return true;
  return false;
}

// How many of the process's descriptors are open on that file.
int descriptorsOn(int pid, const std::string& file) {
  int count = 0;
  std::error_code error;
  for (const auto& entry :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error))
    if (std::filesystem::read_symlink(entry.path(), error) == file) ++count;
  return count;
}

// An ssh session whose network died: the terminal takes no more bytes, resizes fill it up. spt
// opens the terminal a second time to write without blocking, or, run as another user than the
// terminal's owner (su, setpriv, a user namespace), cannot, and writes through the description
// it shares with the shell.
class StalledTerminal : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    reopened_ = GetParam();
    if (!reopened_ && (geteuid() != 0 || !installed("setpriv") || getpwnam("nobody") == nullptr))
      GTEST_SKIP() << "needs root, setpriv and the user nobody";
    tree_.file("at.pc", std::string(kFixedPc));
    // Readable by nobody: the control file and the profile.
    std::filesystem::permissions(
        tree_.root(), std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                          std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                          std::filesystem::perms::others_exec);
  }
  /// spt started on the terminal, its screen drawn and the terminal filled up.
  void start(PtyRun& spt) const {
    const std::string under =
        reopened_ ? "" : "setpriv --reuid nobody --regid nogroup --clear-groups";
    ASSERT_TRUE(spt.start("SPACETAB_MACHINE=at.pc", "c:", "", under));
    ASSERT_TRUE(eventually([&] {
      spt.drain();
      return spt.modesTaken() && spt.output().find("FAULTS") != std::string::npos;
    }));
    // Standard input and output, and the second description where it could be opened.
    EXPECT_EQ(descriptorsOn(spt.pid(), spt.terminalName()), reopened_ ? 3 : 2);
    ASSERT_TRUE(spt.fillUp()) << "the terminal never filled up";
  }
  TempTree tree_;
  bool reopened_ = true;
};

TEST_P(StalledTerminal, AnEndingSignalStillEndsTheRunWithTheModesBack) {
  tree_.file("SPACETAB.CTL", std::string(kSlowBanner));
  PtyRun spt(tree_);
  ASSERT_NO_FATAL_FAILURE(start(spt));
  spt.signal(SIGTERM);
  const int status = spt.wait(5s, false);  // a bound against a hang, not a measure
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << describe(status);
  EXPECT_TRUE(spt.modesAsBefore());
  EXPECT_EQ(readFile(tree_.path("stderr")), "");
}

TEST_P(StalledTerminal, AKeyEndsTheRunWithTheModesBack) {
  // A banner of 31 steps of 4 ticks (6.8 s): the key ends it.
  tree_.file("SPACETAB.CTL", test::controlText('C', {"BO=2", "DE=04"}));
  PtyRun spt(tree_);
  ASSERT_NO_FATAL_FAILURE(start(spt));
  ASSERT_TRUE(spt.type("x"));
  const int status = spt.wait(5s, false);  // a bound against a hang, not a measure
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == kFixedPcStatus) << describe(status);
  EXPECT_TRUE(spt.modesAsBefore());
  EXPECT_EQ(readFile(tree_.path("stderr")), "");
}

TEST_P(StalledTerminal, AResumeDuringTheEndLeavesTheHandBackWhole) {
  tree_.file("SPACETAB.CTL", test::controlText('C', {"BO=2", "DE=04"}));
  PtyRun spt(tree_);
  ASSERT_NO_FATAL_FAILURE(start(spt));
  ASSERT_TRUE(spt.type("x"));
  // The display thread is gone once the end has begun; the last frame then waits its bound on
  // the terminal that takes nothing, and a SIGCONT comes meanwhile.
  ASSERT_TRUE(eventually([&] { return !hasThread(spt.pid(), "spt-display"); }, 10s))
      << "the run never came to its end";
  spt.signal(SIGCONT);
  const int status = spt.wait(10s, false);  // a bound against a hang, not a measure
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == kFixedPcStatus) << describe(status);
  EXPECT_TRUE(spt.modesAsBefore()) << "ended with the modes changed";
  EXPECT_EQ(readFile(tree_.path("stderr")), "");
}

TEST_P(StalledTerminal, TheBellOfANotReadyDriveHoldsNothingUp) {
  // D answers nothing for the bound (2 s): its message and bell come once the terminal has
  // filled up, and the key typed meanwhile ends the banner.
  tree_.file("SPACETAB.CTL", test::controlText('D', {"BO=2", "DE=04"}));
  const std::string drives = "C=" + tree_.dir("c") + ";D=" + tree_.dir("d");
  PtyRun spt(tree_);
  const std::string under =
      GetParam() ? "" : "setpriv --reuid nobody --regid nogroup --clear-groups";
  ASSERT_TRUE(spt.start("SPACETAB_TEST_STALL=D SPACETAB_DRIVES=" + quote(drives), "", "", under));
  ASSERT_TRUE(eventually([&] { return spt.drain().size() > 0 && spt.modesTaken(); }));
  ASSERT_TRUE(spt.fillUp()) << "the terminal never filled up";
  ASSERT_TRUE(spt.type("x"));
  const int status = spt.wait(15s, false);  // a bound against a hang, not a measure
  EXPECT_TRUE(WIFEXITED(status)) << describe(status);
  EXPECT_TRUE(spt.modesAsBefore());
}

INSTANTIATE_TEST_SUITE_P(Terminals, StalledTerminal, ::testing::Bool(), [](const auto& info) {
  return std::string(info.param ? "Reopened" : "NotReopened");
});

class EndingSignal : public ::testing::TestWithParam<int> {};

TEST_P(EndingSignal, GivesTheTerminalBackAndEndsTheRunByThatSignal) {
  const int number = GetParam();
  TempTree tree;
  tree.file("at.pc", std::string(kFixedPc));
  tree.file("SPACETAB.CTL", std::string(kSlowBanner));
  PtyRun spt(tree);
  ASSERT_TRUE(spt.start("SPACETAB_MACHINE=at.pc", "c:"));
  // The banner runs: the screen is drawn and the modes are the program's.
  ASSERT_TRUE(eventually([&] {
    spt.drain();
    return spt.modesTaken() && spt.output().find("FAULTS") != std::string::npos;
  }));
  spt.signal(number);
  const int status = spt.wait(10s, true);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == number) << describe(status);
  EXPECT_TRUE(spt.modesAsBefore());
  // The last bytes give the terminal back: colours reset, autowrap on, cursor shown.
  const std::string& out = spt.output();
  const size_t handBack = out.rfind("\x1b[0m\x1b[?7h\x1b[?25h");
  EXPECT_NE(handBack, std::string::npos);
  EXPECT_EQ(out.find("\x1b[?7l", handBack == std::string::npos ? 0 : handBack), std::string::npos)
      << "drawn on after the hand-back";
  EXPECT_EQ(readFile(tree.path("stderr")), "");
}

INSTANTIATE_TEST_SUITE_P(Signals, EndingSignal,
                         ::testing::Values(SIGUSR1, SIGALRM, SIGTERM, SIGINT, SIGHUP, SIGQUIT,
                                           SIGRTMIN + 2, SIGXCPU, SIGPWR),
                         [](const auto& info) {
                           if (info.param == SIGRTMIN + 2) return std::string("RealTime");
                           std::string name = sigabbrev_np(info.param);
                           return name;
                         });

// The processes whose environment holds the mark: the run that the test started.
std::vector<int> marked(const std::string& mark) {
  std::vector<int> pids;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    if (readFile(entry.path() / "environ").find(mark + '\0') != std::string::npos)
      pids.push_back(std::atoi(name.c_str()));
  }
  return pids;
}

char processState(int pid) {
  const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
  const size_t end = stat.rfind(')');
  return end != std::string::npos && stat.size() > end + 2 ? stat[end + 2] : '?';
}

// An interactive bash in a tmux pane, as a user has it: job control on.
class JobControl : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!installed("tmux") || !installed("bash")) GTEST_SKIP() << "tmux or bash is missing";
    tree_.file("at.pc", std::string(kFixedPc));
    ASSERT_TRUE(tmux_.start(25, 80, tree_.root()));
    type("cd " + quote(tree_.root()) + " && stty -g > modes-before");
  }
  void type(const std::string& line) const { tmux_.type(line); }
  std::string mark() const { return "SPT_E2E_RUN=" + tree_.root(); }
  int sptPid() const {
    std::vector<int> pids;
    eventually([&] { return !(pids = marked(mark())).empty(); });
    return pids.empty() ? 0 : pids.front();
  }
  /// The shell's terminal modes now, as a command of the shell sees them.
  std::string shellModes(const std::string& name) const {
    type("stty -g > " + name);
    eventually([&] { return !readFile(tree_.path(name)).empty(); });
    return readFile(tree_.path(name));
  }
  bool showsSpt() const { return tmux_.shows(texts::kAuthorName); }

  TempTree tree_;
  BashPane tmux_;
};

TEST_F(JobControl, CtrlZBgAndFgDrawOnlyInTheForeground) {
  tree_.file("SPACETAB.CTL", std::string(kSlowBanner));
  type(sptCommand("SPACETAB_MACHINE=at.pc " + mark(), "/H"));
  ASSERT_TRUE(eventually([&] { return tmux_.shows(texts::kHelpEnd.substr(0, 19)); }));
  const int pid = sptPid();
  ASSERT_GT(pid, 0);

  tmux_.sendKeys("C-z");
  ASSERT_TRUE(eventually([&] { return processState(pid) == 'T'; })) << "not stopped";
  type("bg");
  ASSERT_TRUE(eventually([&] { return processState(pid) != 'T'; })) << "bg did not resume it";
  type("clear");
  ASSERT_TRUE(eventually([&] { return !showsSpt(); }));
  // In the background: the run waits for its key without drawing, stopping or touching modes.
  EXPECT_FALSE(eventually([&] { return showsSpt() || processState(pid) == 'T'; }, 1500ms))
      << "drew or stopped in the background: " << ::testing::PrintToString(tmux_.rows());
  EXPECT_EQ(shellModes("modes-background"), readFile(tree_.path("modes-before")));

  type("fg");
  EXPECT_TRUE(eventually([&] { return tmux_.shows(texts::kHelpEnd.substr(0, 19)); }))
      << "no repaint after fg";
  tmux_.sendKeys("x");  // ends the help screen; the main screen and the banner follow
  ASSERT_TRUE(eventually([&] { return tmux_.shows("how much room"); }));
  tmux_.sendKeys("x");  // ends the banner
  ASSERT_TRUE(eventually([&] { return marked(mark()).empty(); })) << "the run did not end";
  EXPECT_EQ(shellModes("modes-after"), readFile(tree_.path("modes-before")));
}

TEST_F(JobControl, ARunThatEndsInTheBackgroundWritesNothingOverTheShell) {
  // A banner of 31 steps of 4 ticks: 7 s, ended by itself in the background after bg.
  tree_.file("SPACETAB.CTL", test::controlText('C', {"BO=2", "DE=04"}));
  type(sptCommand("SPACETAB_MACHINE=at.pc " + mark(), "c:"));
  ASSERT_TRUE(eventually([&] { return tmux_.shows("how much room"); }));
  const int pid = sptPid();
  ASSERT_GT(pid, 0);
  tmux_.sendKeys("C-z");
  ASSERT_TRUE(eventually([&] { return processState(pid) == 'T'; })) << "not stopped";
  type("bg");
  type("clear; wait; echo done");
  ASSERT_TRUE(eventually([&] { return tmux_.shows("done"); }, 40s)) << "the run did not end";
  EXPECT_FALSE(showsSpt()) << ::testing::PrintToString(tmux_.rows());
  EXPECT_FALSE(tmux_.shows("how much room")) << ::testing::PrintToString(tmux_.rows());
  EXPECT_EQ(tmux_.display("#{cursor_flag}"), "1");
  EXPECT_EQ(shellModes("modes-after"), readFile(tree_.path("modes-before")));
}

TEST_F(JobControl, ARunStartedInTheBackgroundDrawsNothingAndTouchesNoMode) {
  tree_.file("SPACETAB.CTL", std::string(kQuickBanner));
  type("clear; " + sptCommand("SPACETAB_MACHINE=at.pc " + mark(), "c:") +
       " & wait $!; echo done $?");
  // The banner runs out by itself; not a cell is drawn meanwhile.
  ASSERT_TRUE(eventually([&] { return tmux_.shows("done "); }, 30s));
  EXPECT_TRUE(tmux_.shows("done " + std::to_string(kFixedPcStatus)))
      << ::testing::PrintToString(tmux_.rows());
  EXPECT_FALSE(showsSpt()) << ::testing::PrintToString(tmux_.rows());
  EXPECT_EQ(shellModes("modes-after"), readFile(tree_.path("modes-before")));
}

// Stops and resumes sent from outside in some order, with a gap between them.
struct Interleaving {
  std::string name;
  std::vector<int> signals;
  std::chrono::milliseconds gap;
};

std::vector<Interleaving> interleavings() {
  std::vector<Interleaving> cases = {
      {"TSTP", {SIGTSTP}, 0ms},
      {"TSTP STOP CONT", {SIGTSTP, SIGSTOP, SIGCONT}, 5ms},
      {"STOP TSTP CONT", {SIGSTOP, SIGTSTP, SIGCONT}, 5ms},
      {"CONT TSTP", {SIGCONT, SIGTSTP}, 5ms},
      {"TSTP CONT TSTP", {SIGTSTP, SIGCONT, SIGTSTP}, 20ms},
      {"TSTP CONT STOP", {SIGTSTP, SIGCONT, SIGSTOP}, 20ms},
  };
  for (const auto gap : {0ms, 1ms, 5ms, 20ms, 50ms, 100ms, 200ms})
    cases.push_back(
        {"TSTP CONT " + std::to_string(gap.count()) + " ms apart", {SIGTSTP, SIGCONT}, gap});
  Interleaving storm{"a storm of TSTP CONT pairs", {}, 1ms};
  for (int i = 0; i < 40; ++i) {
    storm.signals.push_back(SIGTSTP);
    storm.signals.push_back(SIGCONT);
  }
  cases.push_back(storm);
  return cases;
}

// Long enough for the terminal to be given back and a stop to follow, had one been coming.
constexpr auto kSettle = 700ms;

// On a terminal that reads, and on one that reads nothing any more, where giving it back takes
// its whole bound (a frame waits to be written) and the SIGCONT comes meanwhile; that one also
// where spt cannot open it again, and a frame waits in a write on the shell's description.
enum class Reader { kReading, kStalled, kStalledNotReopened };
class StopAndResume : public ::testing::TestWithParam<Reader> {};

TEST_P(StopAndResume, TheLastSignalDecidesWhetherTheRunIsStopped) {
  const bool stalled = GetParam() != Reader::kReading;
  const bool reopened = GetParam() != Reader::kStalledNotReopened;
  if (!reopened && (geteuid() != 0 || !installed("setpriv") || getpwnam("nobody") == nullptr))
    GTEST_SKIP() << "needs root, setpriv and the user nobody";
  TempTree tree;
  tree.file("at.pc", std::string(kFixedPc));
  std::filesystem::permissions(
      tree.root(), std::filesystem::perms::others_read | std::filesystem::perms::others_exec,
      std::filesystem::perm_options::add);
  PtyRun spt(tree, PtyRun::Group::kJob);
  // The help screen waits for a key.
  ASSERT_TRUE(spt.start("SPACETAB_MACHINE=at.pc", "/H", "",
                        reopened ? "" : "setpriv --reuid nobody --regid nogroup --clear-groups"));
  const auto running = [&] {
    if (!stalled) spt.drain();
    return processState(spt.pid()) != 'T' && spt.modesTaken();
  };
  ASSERT_TRUE(eventually(running));
  if (stalled) {
    ASSERT_TRUE(spt.fillUp()) << "the terminal never filled up";
  }
  for (const Interleaving& c : interleavings()) {
    SCOPED_TRACE(c.name);
    for (size_t i = 0; i < c.signals.size(); ++i) {
      if (i > 0) std::this_thread::sleep_for(c.gap);
      spt.signal(c.signals[i]);
    }
    if (c.signals.back() == SIGCONT) {
      std::this_thread::sleep_for(kSettle);
      EXPECT_NE(processState(spt.pid()), 'T') << "stopped although the last signal was SIGCONT";
      spt.signal(SIGCONT);  // so that the next case starts from a running program all the same
      EXPECT_TRUE(eventually(running)) << "the terminal was not taken back";
      continue;
    }
    EXPECT_TRUE(eventually([&] { return processState(spt.pid()) == 'T'; }, 10s)) << "not stopped";
    if (c.signals.back() == SIGTSTP) {
      EXPECT_TRUE(spt.modesAsBefore()) << "stopped in its modes";
    }
    spt.signal(SIGCONT);
    EXPECT_TRUE(eventually(running)) << "did not resume with the terminal taken back";
  }
  spt.signal(SIGTERM);
  const int status = spt.wait(10s, !stalled);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << describe(status);
  EXPECT_TRUE(spt.modesAsBefore());
}

INSTANTIATE_TEST_SUITE_P(Terminals, StopAndResume,
                         ::testing::Values(Reader::kReading, Reader::kStalled,
                                           Reader::kStalledNotReopened),
                         [](const auto& info) {
                           return std::string(info.param == Reader::kReading ? "Reading"
                                              : info.param == Reader::kStalled
                                                  ? "Stalled"
                                                  : "StalledNotReopened");
                         });

TEST(StopAndResumeNot, NoStopWhereNobodyCouldContinueOrCtrlZIsIgnored) {
  struct Case {
    const char* name;
    PtyRun::Group group;
    const char* before;
    bool givesTheTerminalBack;
  };
  // A session leader's process group has nobody outside it to continue it: the stop is dropped,
  // and the terminal, given back for it, is taken again.
  const Case cases[] = {{"orphaned process group", PtyRun::Group::kSessionLeader, "", true},
                        {"SIGTSTP ignored at start", PtyRun::Group::kJob, "trap '' TSTP; ", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempTree tree;
    tree.file("at.pc", std::string(kFixedPc));
    PtyRun spt(tree, c.group);
    ASSERT_TRUE(spt.start("SPACETAB_MACHINE=at.pc", "/H", c.before));
    ASSERT_TRUE(eventually([&] {
      spt.drain();
      return spt.modesTaken();
    }));
    const std::string before = spt.drain();
    spt.signal(SIGTSTP);
    std::this_thread::sleep_for(kSettle);
    const std::string after = spt.drain();
    EXPECT_NE(processState(spt.pid()), 'T');
    EXPECT_TRUE(spt.modesTaken());
    // Given back and taken again: the hand-back's bytes, then a repaint.
    EXPECT_EQ(after.find("\x1b[?25h") != std::string::npos, c.givesTheTerminalBack) << after;
    spt.signal(SIGTERM);
    const int status = spt.wait(10s, true);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << describe(status);
  }
}

// Whether the process's thread of that name is in that system call now.
bool threadInCall(int pid, const std::string& name, long call) {
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(tasks, error))
    if (readFile(entry.path() / "comm") == name + "\n")
      return readFile(entry.path() / "syscall").starts_with(std::to_string(call) + " ");
  return false;
}

TEST(EndingSignal, ThatComesWhileTheSignalThreadEndsStillEndsTheRunByIt) {
  if (!installed("strace")) GTEST_SKIP() << "strace is not installed";
  TempTree tree;
  tree.file("at.pc", std::string(kFixedPc));
  tree.file("SPACETAB.CTL", std::string(kQuickBanner));
  PtyRun spt(tree);
  // Each thread's end waits a second in the kernel, where it gives its stack back: the signal
  // thread, the last to end, is caught ending.
  ASSERT_TRUE(spt.start("SPACETAB_MACHINE=at.pc", "c:", "",
                        "strace -f -qq -o /dev/null -e trace=madvise "
                        "-e inject=madvise:delay_enter=1000000"));
  int pid = 0;
  ASSERT_TRUE(eventually([&] {
    pid = std::atoi(readFile("/proc/" + std::to_string(spt.pid()) + "/task/" +
                             std::to_string(spt.pid()) + "/children")
                        .c_str());
    return pid > 0;
  }));
  // The banner runs out by itself; then the signal thread ends, in its madvise for a second.
  ASSERT_TRUE(eventually(
      [&] {
        spt.drain();
        return threadInCall(pid, "spt-signals", SYS_madvise);
      },
      30s))
      << "the run never came to the signal thread's end";
  kill(pid, SIGINT);
  const int status = spt.wait(30s, true);  // strace ends by the signal that ended spt
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << describe(status);
  EXPECT_TRUE(spt.modesAsBefore());
}

// One moment of the start, as the main thread's system call shows it while strace holds the
// call's return, and by the threads named so far (a thread is named once it has been made).
struct StartStep {
  const char* name;
  long call;
  long request;  // of an ioctl; 0 for any
  bool signalThread;
  int signal;
};
// Shown in the test's name and in its failures.
void PrintTo(const StartStep& step, std::ostream* os) {
  *os << step.name;
}

// Whether spt's main thread is in that step now: the display thread not named yet.
bool mainThreadAt(int pid, const StartStep& step) {
  if (hasThread(pid, "spt-signals") != step.signalThread || hasThread(pid, "spt-display"))
    return false;
  const std::string task = "/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid);
  std::istringstream call(readFile(task + "/syscall"));
  long number = -1;
  std::string fd, request;
  call >> number >> fd >> request;
  return number == step.call &&
         (step.request == 0 || std::strtol(request.c_str(), nullptr, 16) == step.request);
}

class SignalAtStart : public ::testing::TestWithParam<StartStep> {};

TEST_P(SignalAtStart, GivesBackWhatWasTakenAndEndsTheRunByIt) {
  if (!installed("strace")) GTEST_SKIP() << "strace is not installed";
  const StartStep step = GetParam();
  TempTree tree;
  tree.file("at.pc", std::string(kFixedPc));
  tree.file("SPACETAB.CTL", std::string(kSlowBanner));
  PtyRun spt(tree);
  // Each ioctl and each new thread returns 200 ms late: the start stands still at every step.
  ASSERT_TRUE(spt.start("SPACETAB_MACHINE=at.pc", "c:", "",
                        "strace -f -qq -o /dev/null -e trace=ioctl,clone3 "
                        "-e inject=ioctl,clone3:delay_exit=200000"));
  int pid = 0;
  ASSERT_TRUE(eventually(
      [&] {
        pid = std::atoi(readFile("/proc/" + std::to_string(spt.pid()) + "/task/" +
                                 std::to_string(spt.pid()) + "/children")
                            .c_str());
        return pid > 0 && mainThreadAt(pid, step);
      },
      30s))
      << "the start never came to that step";
  kill(pid, step.signal);
  const int status = spt.wait(30s, true);  // strace ends by the signal that ended spt
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == step.signal) << describe(status);
  EXPECT_TRUE(spt.modesAsBefore()) << "ended with the modes changed";
}

INSTANTIATE_TEST_SUITE_P(
    Steps, SignalAtStart,
    ::testing::Values(StartStep{"SignalThreadMade", SYS_clone3, 0, false, SIGINT},
                      StartStep{"SizeAsked", SYS_ioctl, TIOCGWINSZ, true, SIGINT},
                      StartStep{"ForegroundAsked", SYS_ioctl, TIOCGPGRP, true, SIGTERM},
                      StartStep{"ModesSet", SYS_ioctl, TCSETS, true, SIGINT},
                      StartStep{"ModesSetHangUp", SYS_ioctl, TCSETS, true, SIGHUP},
                      StartStep{"DisplayThreadMade", SYS_clone3, 0, true, SIGINT}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OutputErrors, AFullDiskIsAWriteErrorWithStatus3) {
  TempTree tree;
  tree.file("at.pc", std::string(kFixedPc));
  tree.file("SPACETAB.CTL", std::string(kQuickBanner));
  const ShellResult result = shell("cd " + quote(tree.root()) + " && " + std::string(kHangGuard) +
                                   sptCommand("SPACETAB_MACHINE=at.pc", "c:") +
                                   " </dev/null >/dev/full 2> stderr; echo $? > status");
  ASSERT_EQ(result.status, 0) << result.output;
  EXPECT_EQ(readFile(tree.path("status")), "3\n");
  EXPECT_EQ(readFile(tree.path("stderr")), "spt: write error: No space left on device\n");
}

// The screen's text and the listings alike.
class PipeReaderLeft : public ::testing::TestWithParam<const char*> {};

TEST_P(PipeReaderLeft, EndsQuietlyBySigpipe) {
  TempTree tree;
  tree.file("at.pc", std::string(kFixedPc));
  tree.file("SPACETAB.CTL", std::string(kQuickBanner));
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  close(fds[0]);  // spt | head -1, once head has gone
  const std::string command = "cd " + quote(tree.root()) + " && exec " +
                              sptCommand("SPACETAB_MACHINE=at.pc", GetParam()) +
                              " </dev/null 2> stderr";
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], 1);
    signal(SIGPIPE, SIG_DFL);
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  int status = 0;
  ASSERT_TRUE(eventually([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 30s));
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE) << describe(status);
  EXPECT_EQ(readFile(tree.path("stderr")), "");
}

INSTANTIATE_TEST_SUITE_P(OutputErrors, PipeReaderLeft, ::testing::Values("c:", "--list", "--json"),
                         [](const auto& info) {
                           return std::string(info.index == 0   ? "Screen"
                                              : info.index == 1 ? "List"
                                                                : "Json");
                         });

TEST(StandardError, EveryMessageEscapesControlsAndBadUtf8) {
  TempTree tree;
  // ESC ] 0 ; T BEL (a title change), U+009B (CSI as a code point), a raw 0x9B, then é and €,
  // and a backslash, which must not read as the start of an escape.
  const std::string hostile = "/x\x1b]0;T\a\xc2\x9b\x9b\xc3\xa9\xe2\x82\xac\\x1B";
  const std::string escaped = "/x\\x1B]0;T\\x07\\xC2\\x9B\\x9B\xc3\xa9\xe2\x82\xac\\\\x1B";
  const ShellResult machine = shell("cd " + quote(tree.root()) + " && { " +
                                    sptCommand("SPACETAB_MACHINE=" + quote(hostile), "") +
                                    " </dev/null >/dev/null 2> stderr; }");
  EXPECT_EQ(machine.status, 2) << machine.output;
  EXPECT_EQ(readFile(tree.path("stderr")),
            escaped + ": cannot be read: No such file or directory\n");

  // The same in an entry of the drive list, without the ";" that would split it.
  const std::string entry = "C\x1b]0T\a\xc2\x9b\x9b\xc3\xa9\xe2\x82\xac";
  tree.file("SPACETAB.CTL", std::string(kQuickBanner));
  const ShellResult drives = shell("cd " + quote(tree.root()) + " && { " +
                                   sptCommand("SPACETAB_DRIVES=" + quote(entry), "") +
                                   " </dev/null >/dev/null 2> stderr; }");
  EXPECT_EQ(readFile(tree.path("stderr")),
            "spt: SPACETAB_DRIVES: \"C\\x1B]0T\\x07\\xC2\\x9B\\x9B\xc3\xa9\xe2\x82\xac\" is not "
            "LETTER=DIRECTORY; entry ignored\n")
      << drives.output;
}

}  // namespace
}  // namespace spt::test
