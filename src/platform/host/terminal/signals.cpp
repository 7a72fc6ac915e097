// The signal thread: poll on a signalfd in a loop, so the terminal's signals are handled in
// ordinary code with no async-signal limits. Ctrl-Z is never taken: SIGTSTP stays pending, at its
// default action, until the terminal has been given back, and the kernel then stops the process,
// unless a SIGCONT has cancelled the stop meanwhile or nobody could continue it (an orphaned
// process group). The crash handlers call only what is safe in a handler.
#include "platform/host/terminal/signals.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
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

// What the thread takes: the ending signals, SIGCONT and SIGWINCH.
sigset_t takenSignals() {
  sigset_t set = ending;
  sigaddset(&set, SIGCONT);
  sigaddset(&set, SIGWINCH);
  return set;
}

sigset_t setOf(int signal) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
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
  const sigset_t taken = takenSignals();
  sigset_t blocked = taken;
  // A SIGTSTP ignored at start (a shell without job control) stays so and is not watched.
  const bool stops = !ignored(SIGTSTP);
  if (stops) sigaddset(&blocked, SIGTSTP);
  pthread_sigmask(SIG_BLOCK, &blocked, &before_);
  taken_ = signalfd(-1, &taken, SFD_NONBLOCK | SFD_CLOEXEC);
  const sigset_t tstp = setOf(SIGTSTP);
  if (stops) stops_ = signalfd(-1, &tstp, SFD_NONBLOCK | SFD_CLOEXEC);
  wake_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (taken_ < 0 || (stops && stops_ < 0) || wake_ < 0) {
    // Out of descriptors: said as what failed, not as the bare errno text.
    const std::string message =
        "cannot watch the signals: " + std::generic_category().message(errno);
    for (int fd : {taken_, stops_, wake_})
      if (fd >= 0) ::close(fd);
    pthread_sigmask(SIG_SETMASK, &before_, nullptr);
    throw std::runtime_error(message);
  }
  thread_ = startQuietThread("spt-signals", [this] { run(); });
}

SignalThread::~SignalThread() {
  const uint64_t one = 1;
  if (::write(wake_, &one, sizeof one) < 0) {
  }
  thread_.join();
  for (int fd : {taken_, stops_, wake_})
    if (fd >= 0) ::close(fd);
  // A signal that came after the thread's last look is still pending: with its default action
  // it ends (or stops) the process now, as it would have without the thread.
  pthread_sigmask(SIG_SETMASK, &before_, nullptr);
}

void SignalThread::attach(SignalTarget* target) {
  std::lock_guard lock(mutex_);
  target_ = target;
}

void SignalThread::run() {
  pollfd watched[3] = {{taken_, POLLIN, 0}, {wake_, POLLIN, 0}, {stops_, POLLIN, 0}};
  const nfds_t count = stops_ >= 0 ? 3 : 2;
  while (true) {
    if (poll(watched, count, -1) < 0) continue;  // EINTR: nothing reaches this thread
    // The signals first: an ending signal that came with the word to end still ends the run.
    signalfd_siginfo info{};
    if (::read(taken_, &info, sizeof info) == ssize_t(sizeof info)) {
      handle(int(info.ssi_signo));
      continue;
    }
    if (count == 3 && (watched[2].revents & POLLIN)) {
      stop();
      continue;
    }
    if (watched[1].revents & POLLIN) return;
  }
}

void SignalThread::handle(int signal) {
  std::lock_guard lock(mutex_);
  SignalTarget* target = target_;
  switch (signal) {
    case SIGWINCH:
      if (target) target->resized();
      return;
    case SIGCONT:
      // Stopped from outside (SIGSTOP), or a stop cancelled: the shell may have drawn over the
      // screen, or set its own modes.
      if (target) target->resumed();
      return;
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

void SignalThread::stop() {
  std::lock_guard lock(mutex_);
  SignalTarget* target = target_;
  if (target) target->release();
  // Let the pending SIGTSTP through: the kernel stops the process here, or drops the signal if
  // a SIGCONT came first or the process group is orphaned.
  const sigset_t tstp = setOf(SIGTSTP);
  pthread_sigmask(SIG_UNBLOCK, &tstp, nullptr);
  pthread_sigmask(SIG_BLOCK, &tstp, nullptr);
  // Running again. The SIGCONT that woke us, if any, asks for nothing more: take it.
  const sigset_t cont = setOf(SIGCONT);
  const timespec now{0, 0};
  sigtimedwait(&cont, nullptr, &now);
  if (target) target->resumed();
}

std::thread startQuietThread(const char* name, std::function<void()> body) {
  sigset_t quiet, old;
  sigfillset(&quiet);
  for (int s : kCrashSignals)
    sigdelset(&quiet, s);  // a crash must still reach its handler
  pthread_sigmask(SIG_SETMASK, &quiet, &old);
  std::thread thread;
  try {
    thread = std::thread(std::move(body));
    pthread_setname_np(thread.native_handle(), name);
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
