// The Linux terminal as the program's display and bell, and the owner of its keyboard: the one
// place that changes the terminal's modes and gives them back. Draws the video memory on the flow
// that changed it, or from a display thread of its own; no flow but that thread waits for the
// terminal, except to give it back, within a bound. Output that is no terminal gets the final
// screen as text instead.
#pragma once

#include <pthread.h>
#include <termios.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "platform/devices.h"
#include "platform/host/terminal/ansi_writer.h"
#include "platform/host/terminal/keyboard.h"
#include "platform/host/terminal/signals.h"
#include "platform/host/terminal/terminal_profile.h"
#include "platform/video_memory.h"

namespace spt::host {

/// One writer at a time on the terminal; taken with a time limit by the signal path, and not at
/// all by a flow that must not wait. (A mutex and a condition variable: timed mutexes are
/// invisible to ThreadSanitizer.)
class OutputGate {
 public:
  void enter() {
    std::unique_lock lock(mutex_);
    free_.wait(lock, [&] { return !busy_; });
    busy_ = true;
  }
  bool tryEnter() {
    std::lock_guard lock(mutex_);
    if (busy_) return false;
    busy_ = true;
    return true;
  }
  bool enterWithin(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    if (!free_.wait_for(lock, limit, [&] { return !busy_; })) return false;
    busy_ = true;
    return true;
  }
  void leave() {
    {
      std::lock_guard lock(mutex_);
      busy_ = false;
    }
    free_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable free_;
  bool busy_ = false;
};

class HostTerminal : public Display, public Bell, public SignalTarget, VideoMemory::Watcher {
 public:
  struct Options {
    int inputFd = 0;
    int outputFd = 1;
    TerminalProfile profile;
    /// Rows and columns to draw for, instead of asking the terminal (benchmarks, tests).
    std::optional<std::pair<int, int>> size;
    std::chrono::milliseconds escapeTimeout{kEscapeTimeoutMs};
    /// How long a change waits for its flow to draw it (showNow) before the display thread does;
    /// also the shortest time between two frames of that thread. Only tests lengthen it.
    std::chrono::milliseconds framePeriod{16};
    /// The signal thread, which the terminal attaches itself to before it changes a mode and
    /// detaches from when it goes: an ending signal at any moment of the start gives the modes
    /// back. Null: none (tests, or a run that touches no terminal).
    SignalThread* signals = nullptr;

    /// Whether the terminal will draw on a terminal or change its modes (standard input is
    /// one), and so must be given back when a signal ends or stops the program.
    bool touchesATerminal() const;
  };

  /// Standard input and output, profiled from isatty and the environment.
  static Options fromEnvironment();

  /// Puts the terminal in the program's modes and starts drawing the video memory, once the
  /// program is in the terminal's foreground (at once, but for spt &). One at a time in a
  /// process.
  HostTerminal(VideoMemory& video, Options options);
  ~HostTerminal() override;
  HostTerminal(const HostTerminal&) = delete;
  HostTerminal& operator=(const HostTerminal&) = delete;

  /// The calling flow is about to wait (the main flow for a tick or a key, the timer after its
  /// handler): what it has written is drawn now, on this flow, as far as the terminal takes it
  /// at once; the display thread writes the rest. Never waits for the terminal: where another
  /// flow is drawing, that flow draws these changes too before it lets go.
  void showNow() noexcept;

  /// false for NO_COLOR or a terminal without colour: the machine then reports monochrome.
  bool colour() const { return options_.profile.colours != ColourMode::kNone; }
  /// The keys of standard input; read only while the terminal is the program's.
  Keyboard& keyboard() { return keyboard_; }
  /// The errno of the first write of the screen or of its text that failed, 0 when none did.
  /// A hang-up and a closed pipe are not kept: they end the program as their signals do.
  int outputError() const { return outputError_.load(); }
  /// After close(): "spt: the screen needs 80 x 24; this terminal was 60 x 20" when the screen
  /// was drawn on a terminal smaller than that at the hand-back, else "".
  std::string smallTerminalMessage() const;

  // Display
  void keepFinalScreen() override;
  void close() override;
  void bannerRunning(bool running) override;
  // Bell
  void beep() override;
  // SignalTarget
  void release() noexcept override;
  void resumed() noexcept override;
  void resized() noexcept override;

 private:
  using Clock = std::chrono::steady_clock;

  /// Whether the program is in the foreground of its terminal (always, without job control).
  bool foreground() const noexcept;
  /// Takes the terminal (the program's modes, frames, a repaint) when it is the program's to
  /// take: in the foreground, not handed back for a stop, not closed. Whether it is held now.
  bool takeIfForeground() noexcept;
  /// The same with modes_ held; closing: whether close() has begun, which takes nothing more.
  bool takeLocked(bool closing) noexcept;
  void leaveProgramModes() noexcept;
  /// A write of the screen or its text failed: a hang-up ends the run as SIGHUP does, a reader
  /// that left as SIGPIPE does; any other error is kept for outputError().
  void outputFailed(int error) noexcept;
  std::pair<int, int> terminalSize() const;
  // VideoMemory::Watcher
  void screenChanged() noexcept override;

  void displayLoop();
  struct Turn {
    bool waiting = false;    ///< bytes are left for the terminal to take
    bool progressed = true;  ///< it took some of them, or they are new
  };
  /// The display thread's turn: the rest of the last frame first, then a new one.
  Turn drawFrame();
  /// Brings the writer up to what the signals asked for: the new size, a repaint.
  void takeSignalledChanges();
  /// The bytes of the next frame into out_, from the rows changed since the last one.
  void composeFrame();
  /// Sends bytes after whatever is still waiting in backlog_, as far as the terminal takes them
  /// at once; the rest waits in backlog_ for the display thread. Inside the gate.
  void send(std::string_view bytes) noexcept;
  /// Writes what the terminal takes at once of backlog_; whether it took it all. Inside the gate.
  bool sendBacklog() noexcept;
  void wakeDisplay() noexcept;
  /// Whether the flow that changed the screen draws the change itself before it sleeps, and does
  /// nothing long before that: the timer thread in its handler, the main flow in the banner.
  bool drawnByItsFlow() const noexcept;
  /// Draws on this flow what was changed while another flow held the gate, unless a flow that
  /// holds it now will; never waits.
  void drawWanted() noexcept;
  /// Ends the display thread. Where it writes on the shared description, a write the terminal
  /// does not take is interrupted until the thread has returned.
  void stopDisplay();
  /// Sends SIGURG to the display thread, if it still runs.
  void interruptDisplay() noexcept;
  /// The gate for the hand-back, within its bound: on the shared description the display
  /// thread's write in progress gives up at once.
  bool enterForHandBack(Clock::time_point deadline) noexcept;
  /// Arms the frame timer (0: disarms it).
  void setFrameTimer(std::chrono::nanoseconds after) noexcept;
  /// The frame timer armed once a period, not at every change; disarmed only when armed.
  void armFrameTimer() noexcept;
  void disarmFrameTimer() noexcept;

  VideoMemory& video_;
  Options options_;
  const bool drawing_;

  // Terminal modes, changed here only.
  std::mutex modes_;
  int modesFd_ = -1;  // the terminal whose modes are changed, -1 for none
  int jobFd_ = -1;    // the terminal whose foreground process group decides, -1 for none
  std::atomic<bool> held_{false};  // the program's modes are set and frames may be written
  bool paused_ = false;            // handed back for a stop or the end (modes_)
  termios saved_{};
  termios program_{};

  TerminalKeyboard keyboard_;  // the main flow's

  // Display. What is inside the gate is any flow's that holds it.
  OutputGate output_;
  AnsiWriter writer_;           // inside the gate
  VideoMemory::Screen back_{};  // the screen as the last frame took it; inside the gate
  std::string out_;             // the bytes of a frame; inside the gate
  std::string backlog_;         // bytes the terminal has not taken yet; inside the gate
  std::thread display_;
  // Where the terminal could not be opened again, the display thread's writes on the shared
  // description stop from this moment of the steady clock on (the hand-back's).
  std::atomic<Clock::rep> giveUpAt_{Clock::time_point::max().time_since_epoch().count()};
  std::mutex displayEnd_;  // so that no signal is sent to a thread that has been joined
  std::condition_variable displayEnded_;
  bool displayRunning_ = false;  // displayEnd_
  pthread_t displayHandle_{};    // displayEnd_
  int frameTimer_ = -1;          // timerfd: a change that no flow has drawn within the frame period
  std::atomic<bool> timerArmed_{false};  // frameTimer_ may be armed
  std::atomic<bool> drawWanted_{false};  // a flow found the gate taken: its holder draws again
  int wake_ = -1;                        // eventfd: the display thread is wanted now
  std::atomic<bool> stopping_{false};
  std::atomic<bool> resizePending_{false};
  std::atomic<bool> repaintPending_{false};
  std::atomic<bool> away_{false};         // a write failed: nothing more is written
  std::atomic<int> outputError_{0};       // the errno of that write, unless it ended the program
  bool outputHeld_ = false;               // release() holds output_ until resumed()
  std::atomic<bool> bellPending_{false};  // for the display thread, without a second description

  std::atomic<std::thread::id> bannerFlow_{};  // the flow running the banner, while it does
  std::pair<int, int> handedBackSize_{0, 0};   // rows and columns at the hand-back; 0 for none
  std::optional<VideoMemory::Screen> finalScreen_;
  std::atomic<bool> closed_{false};
};

}  // namespace spt::host
