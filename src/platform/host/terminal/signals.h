// The process's signals: every signal whose default action ends the process (Ctrl-C, SIGTERM,
// SIGHUP, SIGQUIT, SIGUSR1, the real-time ones...) gives the terminal back and then ends it by
// that same signal with its default action, so the parent sees the death by signal; Ctrl-Z stops
// it with the terminal given back and takes the terminal again on resume; SIGWINCH repaints. They
// are taken by one thread through a signalfd, never by handlers; the only handlers are the crash
// ones, which give the terminal back and let the crash go on.
#pragma once

#include <signal.h>

#include <functional>
#include <mutex>
#include <thread>

#include "platform/host/shared/file_size_signal.h"

namespace spt::host {

/// What the signal thread acts on: the terminal.
class SignalTarget {
 public:
  virtual ~SignalTarget() = default;
  /// Gives the terminal back as it was found, within a bound even on a terminal that reads
  /// nothing any more; the process ends or stops next. No frame may be written after it until
  /// resumed().
  virtual void release() noexcept = 0;
  /// After a stop: when the program is in the terminal's foreground, its modes again and a full
  /// repaint; in the background, nothing until it is brought to the foreground.
  virtual void resumed() noexcept = 0;
  /// The terminal's size changed.
  virtual void resized() noexcept = 0;
};

/// The exit status a shell shows for a program ended by a signal.
constexpr int statusForSignal(int signal) {
  return 128 + signal;
}

/// Whether the signal would end the program: not ignored when it started. SIGPIPE counts too,
/// although the program ignores it so that a write to a closed pipe is an error it sees.
bool endsTheProgram(int signal) noexcept;

/// Ends the process by the signal with its default action (a core dump where the signal makes
/// one), as a program does once it has cleaned up. The terminal must have been given back.
[[noreturn]] void endBySignal(int signal) noexcept;

class SignalThread {
 public:
  /// To be made on the main flow before any other thread starts: blocks the signals it handles
  /// here (threads started later inherit that) and waits for them on a thread of its own.
  /// Signals that were ignored when the program started (nohup, a background job) stay ignored.
  /// SIGPIPE is ignored, so that writing to a closed pipe is an error the program sees.
  SignalThread();
  /// Ends the thread and unblocks the signals again: an ending signal that came meanwhile ends
  /// the process now, by that signal.
  ~SignalThread();
  SignalThread(const SignalThread&) = delete;
  SignalThread& operator=(const SignalThread&) = delete;

  /// The terminal to act on (nullptr: none). Until there is one, the ending signals just end
  /// the program and Ctrl-Z just stops it. Waits for a signal being handled, so that after
  /// attach(nullptr) the old target can go.
  void attach(SignalTarget* target);

 private:
  void run();
  void handle(int signal);
  /// A SIGTSTP is pending: the terminal given back, then the stop let through.
  void stop();

  std::mutex mutex_;  // held while a signal is handled
  SignalTarget* target_ = nullptr;
  sigset_t before_{};  // the signal mask of the flow that made this
  int taken_ = -1;     // signalfd of the signals the thread takes
  int stops_ = -1;     // signalfd that shows a pending SIGTSTP; never read; -1 when ignored
  int wake_ = -1;      // eventfd: the word to end the thread
  std::thread thread_;
};

/// Starts a thread with the asynchronous signals blocked, so that they go to the signal thread
/// and never interrupt the display or the timer. The name (15 characters at most) is what ps and
/// /proc show for it.
std::thread startQuietThread(const char* name, std::function<void()> body);

/// Crash signals (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS, SIGTRAP) run restore first; the
/// crash then goes on as it would have. restore must be safe in a signal handler.
void installCrashHandlers(void (*restore)() noexcept);
void removeCrashHandlers();

}  // namespace spt::host
