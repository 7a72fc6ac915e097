// The signal thread: sigwait in a loop, so the terminal's signals are handled in ordinary code
// with no async-signal limits. The crash handlers are the exception and call only what is safe
// in a handler.
#include "platform/host/terminal/signals.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <stdexcept>
#include <string>
#include <system_error>

namespace spt::host {
namespace {

// What gives the terminal back from a crash handler (or an ending signal that comes before the
// terminal is attached); set by the terminal.
std::atomic<void (*)() noexcept> crashRestore{nullptr};

}  // namespace

namespace {

// Every signal whose default action ends the process, but SIGPIPE (a write error instead) and the
// crash signals below; the real-time ones besides.
constexpr std::array<int, 14> kEndingSignals = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT,   SIGUSR1,
                                                SIGUSR2, SIGALRM, SIGPROF, SIGVTALRM, SIGXCPU,
                                                SIGXFSZ, SIGPWR,  SIGIO,   SIGSTKFLT};
// Raised by the kernel in the thread that caused them, so they need a handler; SIGSYS (a refused
// system call) and SIGTRAP (a breakpoint) are among them.
constexpr std::array<int, 7> kCrashSignals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL,
                                              SIGABRT, SIGSYS, SIGTRAP};

bool ignored(int signal) {
  struct sigaction current {};
  return sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

// The ending signals the thread waits for, fixed once before any other thread starts.
sigset_t ending;
// Whether SIGPIPE ended the program when the signal thread started (it is ignored from then
// on); without the thread the program has not taken it over.
bool pipeEnds = false;

sigset_t endingSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : kEndingSignals)
    if (!ignored(s)) sigaddset(&set, s);
  for (int s = SIGRTMIN; s <= SIGRTMAX; ++s)
    if (!ignored(s)) sigaddset(&set, s);
  return set;
}

sigset_t handledSignals() {
  sigset_t set = ending;
  if (!ignored(SIGTSTP)) sigaddset(&set, SIGTSTP);
  sigaddset(&set, SIGCONT);
  sigaddset(&set, SIGWINCH);
  return set;
}

}  // namespace

bool endsTheProgram(int signal) noexcept {
  if (signal == SIGPIPE) return pipeEnds;
  return sigismember(&ending, signal) == 1;
}

void endBySignal(int signal) noexcept {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  raise(signal);
  // Still here: the signal does not end a process here after all.
  _exit(statusForSignal(signal));
}

SignalThread::SignalThread() {
  pipeEnds = !ignored(SIGPIPE);
  signal(SIGPIPE, SIG_IGN);
  ending = endingSignals();
  const sigset_t set = handledSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  thread_ = startQuietThread([this, set] { run(set); });
}

SignalThread::~SignalThread() {
  stopping_.store(true);
  pthread_kill(thread_.native_handle(), SIGWINCH);  // wakes sigwait; nothing is done with it
  thread_.join();
}

void SignalThread::attach(SignalTarget* target) {
  std::lock_guard lock(mutex_);
  target_ = target;
}

void SignalThread::run(const sigset_t& set) {
  while (true) {
    int signal = 0;
    if (sigwait(&set, &signal) != 0) continue;
    if (stopping_.load()) return;
    std::lock_guard lock(mutex_);
    SignalTarget* target = target_;
    switch (signal) {
      case SIGWINCH:
        if (target) target->resized();
        break;
      case SIGCONT:
        // Stopped from outside (SIGSTOP): the shell may have drawn over the screen.
        if (target) target->resumed();
        break;
      case SIGTSTP: {
        if (target) target->release();
        kill(getpid(), SIGSTOP);
        // Running again. The SIGCONT that woke us is pending: take it, it asks for nothing more.
        sigset_t cont;
        sigemptyset(&cont);
        sigaddset(&cont, SIGCONT);
        const timespec now{0, 0};
        sigtimedwait(&cont, nullptr, &now);
        if (target) target->resumed();
        break;
      }
      default:  // the ending signals
        // Before the terminal is attached its modes may already be the program's: the restore
        // that the crash handlers use gives them back.
        if (target) {
          target->release();
        } else if (auto restore = crashRestore.load()) {
          restore();
        }
        endBySignal(signal);
    }
  }
}

std::thread startQuietThread(std::function<void()> body) {
  sigset_t quiet, old;
  sigfillset(&quiet);
  for (int s : kCrashSignals)
    sigdelset(&quiet, s);  // a crash must still reach its handler
  pthread_sigmask(SIG_SETMASK, &quiet, &old);
  std::thread thread;
  try {
    thread = std::thread(std::move(body));
  } catch (const std::system_error& error) {
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    // Out of threads or memory: said as what failed, not as the bare errno text.
    throw std::runtime_error(std::string("cannot start a thread: ") + error.code().message());
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  return thread;
}

namespace {

struct sigaction previousActions[kCrashSignals.size()];
bool crashHandlersInstalled = false;

void onCrash(int signal, siginfo_t* info, void*) {
  if (auto restore = crashRestore.load()) restore();
  for (size_t i = 0; i < kCrashSignals.size(); ++i)
    if (kCrashSignals[i] == signal) sigaction(signal, &previousActions[i], nullptr);
  // A fault returns to the faulting instruction, which faults again under the old action;
  // a signal that was sent (kill, raise, abort) is sent again.
  if (info == nullptr || info->si_code <= 0) raise(signal);
}

}  // namespace

void installCrashHandlers(void (*restore)() noexcept) {
  crashRestore.store(restore);
  if (crashHandlersInstalled) return;
  struct sigaction action {};
  action.sa_sigaction = onCrash;
  action.sa_flags = SA_SIGINFO | SA_NODEFER;
  sigemptyset(&action.sa_mask);
  for (size_t i = 0; i < kCrashSignals.size(); ++i)
    sigaction(kCrashSignals[i], &action, &previousActions[i]);
  crashHandlersInstalled = true;
}

void removeCrashHandlers() {
  if (!crashHandlersInstalled) return;
  for (size_t i = 0; i < kCrashSignals.size(); ++i)
    sigaction(kCrashSignals[i], &previousActions[i], nullptr);
  crashHandlersInstalled = false;
  crashRestore.store(nullptr);
}

}  // namespace spt::host
