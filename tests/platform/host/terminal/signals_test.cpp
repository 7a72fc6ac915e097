// The signal thread and the crash handlers. Each case runs in a child process of its own (a
// death test), since it blocks signals, sends them to itself and ends the process.
#include "platform/host/terminal/signals.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

namespace spt::host {
namespace {

using namespace std::chrono_literals;

void say(const char* text) {
  if (write(2, text, strlen(text)) < 0) _exit(99);
}

// Records what the signal thread asked of the terminal.
struct FakeTerminal : SignalTarget {
  void release() noexcept override {
    say("released\n");
    ++releases;
  }
  void resumed() noexcept override { ++resumes; }
  void resized() noexcept override { ++resizes; }
  std::atomic<int> releases{0}, resumes{0}, resizes{0};
};

bool within5s(const std::atomic<int>& counter, int n) {
  for (int i = 0; i < 500 && counter.load() < n; ++i)
    std::this_thread::sleep_for(10ms);
  return counter.load() >= n;
}

class SignalThreadTest : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

void noCoreDumps() {
  const rlimit none{0, 0};
  setrlimit(RLIMIT_CORE, &none);
}

// GoogleTest leaves SIGPROF ignored in a death test's child, which a program would keep.
void asAtStart() {
  signal(SIGPROF, SIG_DFL);
}

TEST_F(SignalThreadTest, EndingSignalsGiveTheTerminalBackAndEndTheProcessByTheSameSignal) {
  // Every signal whose default action ends a process; the parent sees the death by it.
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGPROF,
                     SIGVTALRM, SIGXCPU, SIGXFSZ, SIGPWR, SIGIO, SIGSTKFLT, SIGRTMIN, SIGRTMAX}) {
    EXPECT_EXIT(
        {
          noCoreDumps();
          asAtStart();
          SignalThread signals;
          FakeTerminal terminal;
          signals.attach(&terminal);
          kill(getpid(), signal);
          std::this_thread::sleep_for(5s);
          _exit(1);
        },
        ::testing::KilledBySignal(signal), "released")
        << "signal " << signal;
  }
}

TEST_F(SignalThreadTest, WithoutATerminalAnEndingSignalJustEnds) {
  EXPECT_EXIT(
      {
        SignalThread signals;
        kill(getpid(), SIGTERM);
        std::this_thread::sleep_for(5s);
        _exit(1);
      },
      ::testing::KilledBySignal(SIGTERM), "");
}

TEST_F(SignalThreadTest, WhatEndsTheProgramIsWhatWasNotIgnoredAtStart) {
  EXPECT_EXIT(
      {
        signal(SIGHUP, SIG_IGN);
        signal(SIGPIPE, SIG_IGN);
        SignalThread signals;
        const bool right = !endsTheProgram(SIGHUP) && !endsTheProgram(SIGPIPE) &&
                           endsTheProgram(SIGTERM) && endsTheProgram(SIGRTMIN + 1) &&
                           !endsTheProgram(SIGWINCH);
        _exit(right ? 7 : 1);
      },
      ::testing::ExitedWithCode(7), "");
  EXPECT_EXIT(
      {
        SignalThread signals;
        _exit(endsTheProgram(SIGPIPE) ? 7 : 1);
      },
      ::testing::ExitedWithCode(7), "")
      << "SIGPIPE is ignored for the writes, but still counts as ending";
}

TEST_F(SignalThreadTest, ResizeAndContinueReachTheTerminal) {
  EXPECT_EXIT(
      {
        SignalThread signals;
        FakeTerminal terminal;
        signals.attach(&terminal);
        kill(getpid(), SIGWINCH);
        if (!within5s(terminal.resizes, 1)) _exit(1);
        kill(getpid(), SIGCONT);
        if (!within5s(terminal.resumes, 1)) _exit(2);
        signals.attach(nullptr);
        kill(getpid(), SIGWINCH);
        std::this_thread::sleep_for(50ms);
        _exit(terminal.resizes == 1 && terminal.releases == 0 ? 7 : 3);
      },
      ::testing::ExitedWithCode(7), "");
}

TEST_F(SignalThreadTest, OnceTheThreadHasEndedTheSignalsActAsTheyDidBefore) {
  // A signal that comes while the thread ends is not lost: it acts, with its default action,
  // as soon as the thread is gone.
  EXPECT_EXIT(
      {
        sigset_t before;
        sigset_t after;
        pthread_sigmask(SIG_BLOCK, nullptr, &before);
        { SignalThread signals; }
        pthread_sigmask(SIG_BLOCK, nullptr, &after);
        if (sigismember(&after, SIGTERM) != sigismember(&before, SIGTERM) ||
            sigismember(&after, SIGTSTP) != sigismember(&before, SIGTSTP))
          _exit(1);
        kill(getpid(), SIGTERM);
        std::this_thread::sleep_for(5s);
        _exit(2);
      },
      ::testing::KilledBySignal(SIGTERM), "");
  for (int i = 0; i < 20; ++i) {
    EXPECT_EXIT(
        {
          auto signals = std::make_unique<SignalThread>();
          kill(getpid(), SIGTERM);
          signals.reset();
          std::this_thread::sleep_for(5s);
          _exit(1);
        },
        ::testing::KilledBySignal(SIGTERM), "");
  }
}

TEST_F(SignalThreadTest, SignalsIgnoredAtStartStayIgnored) {
  EXPECT_EXIT(
      {
        signal(SIGHUP, SIG_IGN);  // as nohup leaves it
        SignalThread signals;
        FakeTerminal terminal;
        signals.attach(&terminal);
        kill(getpid(), SIGHUP);
        std::this_thread::sleep_for(50ms);
        _exit(terminal.releases == 0 ? 7 : 1);
      },
      ::testing::ExitedWithCode(7), "");
}

TEST_F(SignalThreadTest, WritingToAClosedPipeIsAnErrorNotTheEnd) {
  EXPECT_EXIT(
      {
        SignalThread signals;
        int fds[2];
        if (pipe(fds) != 0) _exit(1);
        close(fds[0]);
        const bool failed = write(fds[1], "x", 1) < 0 && errno == EPIPE;
        _exit(failed ? 7 : 2);
      },
      ::testing::ExitedWithCode(7), "");
}

constexpr rlimit kNoFileSize{0, RLIM_INFINITY};

TEST_F(SignalThreadTest, AWriteOverTheFileSizeLimitIsAnErrorWhileTheSignalIsHeld) {
  char path[] = "/tmp/spt-fsize-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  unlink(path);
  EXPECT_EXIT(
      {
        noCoreDumps();
        setrlimit(RLIMIT_FSIZE, &kNoFileSize);
        {
          FileSizeSignalHeld held;
          if (!(write(fd, "x", 1) < 0 && errno == EFBIG)) _exit(1);
        }
        std::this_thread::sleep_for(50ms);
        _exit(7);  // the signal of the write itself was dropped
      },
      ::testing::ExitedWithCode(7), "");
  EXPECT_EXIT(
      {
        noCoreDumps();
        {
          FileSizeSignalHeld held;
          const pid_t sender = fork();  // another process: the signal comes from outside
          if (sender == 0) {
            kill(getppid(), SIGXFSZ);
            _exit(0);
          }
          waitpid(sender, nullptr, 0);
        }
        std::this_thread::sleep_for(5s);
        _exit(1);
      },
      ::testing::KilledBySignal(SIGXFSZ), "");
  close(fd);
}

void sayRestored() noexcept {
  say("restored\n");
}

TEST_F(SignalThreadTest, ACrashGivesTheTerminalBackAndStillCrashes) {
  for (int signal : {SIGABRT, SIGSYS, SIGTRAP}) {  // SIGSEGV is the sanitizers' own
    EXPECT_EXIT(
        {
          noCoreDumps();
          installCrashHandlers(sayRestored);
          raise(signal);
        },
        ::testing::KilledBySignal(signal), "restored")
        << "signal " << signal;
  }
  EXPECT_EXIT(
      {
        installCrashHandlers(sayRestored);
        removeCrashHandlers();
        std::abort();
      },
      ::testing::KilledBySignal(SIGABRT), "^$")
      << "removed handlers do nothing";
}

TEST(QuietThread, HasTheAsynchronousSignalsBlocked) {
  sigset_t mask;
  std::thread thread =
      startQuietThread("spt-test", [&] { pthread_sigmask(SIG_BLOCK, nullptr, &mask); });
  thread.join();
  EXPECT_EQ(sigismember(&mask, SIGINT), 1);
  EXPECT_EQ(sigismember(&mask, SIGWINCH), 1);
  EXPECT_EQ(sigismember(&mask, SIGSEGV), 0) << "a crash must still reach its handler";
}

}  // namespace
}  // namespace spt::host
