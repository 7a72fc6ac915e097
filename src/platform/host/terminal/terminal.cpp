// The terminal. What giving the terminal back needs (the descriptors, the saved modes, the rows
// drawn) is kept ready in one small record, so that a signal or a crash can do it with write(2)
// and tcsetattr alone, and within a bound on a terminal that reads nothing any more. The
// terminal is the program's only while it is in the terminal's foreground process group.
// Frames go out through a second, non-blocking description of the terminal: a flow that draws
// writes what the terminal takes at once and leaves the rest to the display thread, which waits
// for room, so no flow sleeps in a write but to give the terminal back. Where there is no second
// description, the display thread alone writes the frames, and every write that must end (the
// display thread's at the end, the last frame, the hand-back) is interrupted at its bound.
#include "platform/host/terminal/terminal.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <system_error>

#include "platform/host/terminal/host_ticks.h"

namespace spt::host {
namespace {

/// How long giving the terminal back may take in all: the wait for a frame being written, then
/// the restoring bytes. What a terminal that reads nothing any more has not taken by then is
/// dropped; the modes are put back regardless.
constexpr std::chrono::milliseconds kHandBackBound{250};
/// The restoring bytes get at least this long, also after a full wait for a frame.
constexpr std::chrono::milliseconds kHandBackWrite{50};
/// How often a write on the shared description that is to give up is interrupted until it does.
constexpr std::chrono::milliseconds kInterruptEvery{5};
/// How often a program in the background looks whether it has been brought to the foreground.
constexpr std::chrono::milliseconds kForegroundCheck{100};
/// A terminal that cannot say its size is taken to be the classic one.
constexpr std::pair<int, int> kDefaultSize{24, 80};

struct HandBack {
  std::atomic<int> outputFd{-1};  // the terminal drawn on, until it is handed back
  std::atomic<int> quickFd{-1};   // the same output opened again without blocking, or -1
  std::atomic<int> rows{VideoMemory::kRows};
  std::atomic<int> modesFd{-1};    // the terminal in the program's modes, until they are put back
  std::atomic<bool> ascii{false};  // frames use the line-drawing set: its end goes back to ASCII
  termios saved{};
};
HandBack handBack;

using Clock = std::chrono::steady_clock;

// What writeTaken wrote, and the errno of a failure (0 for none).
struct Sent {
  size_t bytes = 0;
  int error = 0;
};

// Writes what the descriptor takes, waiting for room while the terminal keeps taking bytes: it
// stops once none has been taken for patience (zero: at the first full terminal) or at the
// deadline, and what is left is not written. Safe in a signal handler (write, poll and the
// monotonic clock only).
Sent writeTaken(int fd, const char* data, size_t size, Clock::duration patience,
                Clock::time_point deadline = Clock::time_point::max()) noexcept {
  Sent sent;
  Clock::time_point until = std::min(deadline, Clock::now() + patience);
  while (sent.bytes < size) {
    const ssize_t written = ::write(fd, data + sent.bytes, size - sent.bytes);
    if (written > 0) {
      sent.bytes += size_t(written);
      until = std::min(deadline, Clock::now() + patience);
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now());
      if (left.count() <= 0) break;
      // Room may show while another writer holds the terminal: wait in small steps, never spin.
      pollfd ready{fd, POLLOUT, 0};
      poll(&ready, 1, int(std::min<long long>(left.count(), 10)));
      poll(nullptr, 0, 2);
      continue;
    }
    sent.error = written < 0 ? errno : EIO;
    break;
  }
  return sent;
}

// The whole buffer, waiting as long as the terminal needs; the errno of a failure, 0 for none.
int writeAll(int fd, const char* data, size_t size) noexcept {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written > 0) {
      data += written;
      size -= size_t(written);
    } else if (written < 0 && errno == EINTR) {
      continue;
    } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd ready{fd, POLLOUT, 0};  // someone made the terminal non-blocking: wait, don't spin
      if (poll(&ready, 1, -1) < 0 && errno != EINTR) return errno;
    } else {
      return written < 0 ? errno : EIO;
    }
  }
  return 0;
}

// Where the terminal cannot be opened a second time (another user's terminal), frames and the
// hand-back go through the description the shell shares with us, which blocks; its flags are
// never changed (a kill while O_NONBLOCK is set would leave it so for the shell). A write there
// gives up by being interrupted: SIGURG, which ends nothing, gets a handler that does nothing,
// without SA_RESTART, and is let through only in a flow that writes, only while it writes.

sigset_t urgentSignal() noexcept {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGURG);
  return set;
}

void ignoreUrgent(int) {}

// Once per process, on the flow that makes the terminal; the threads started later inherit the
// mask, and the signal thread and the helpers' threads block everything anyway.
void prepareInterrupts() noexcept {
  const sigset_t urgent = urgentSignal();
  pthread_sigmask(SIG_BLOCK, &urgent, nullptr);
  static std::once_flag installed;
  std::call_once(installed, [] {
    struct sigaction action {};
    action.sa_handler = ignoreUrgent;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a write it interrupts returns
    sigaction(SIGURG, &action, nullptr);
  });
}

// One write(2) that a SIGURG ends early: EINTR, or the bytes taken so far.
ssize_t interruptibleWrite(int fd, const char* data, size_t size) noexcept {
  const sigset_t urgent = urgentSignal();
  sigset_t before;
  pthread_sigmask(SIG_UNBLOCK, &urgent, &before);
  const ssize_t written = ::write(fd, data, size);
  const int error = errno;
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  errno = error;
  return written;
}

// SIGURG for the calling thread from a moment on, then every kInterruptEvery, until it goes: a
// flow that owns its deadline interrupts itself. A kernel timer by its system calls, so that
// it can be used in a signal handler.
class UrgentAlarm {
 public:
  UrgentAlarm() noexcept {
    sigevent event{};
    event.sigev_notify = SIGEV_THREAD_ID;
    event.sigev_signo = SIGURG;
    event._sigev_un._tid = pid_t(syscall(SYS_gettid));  // sigev_notify_thread_id in newer glibc
    if (syscall(SYS_timer_create, CLOCK_MONOTONIC, &event, &id_) != 0) id_ = -1;
  }
  ~UrgentAlarm() {
    if (id_ < 0) return;
    syscall(SYS_timer_delete, id_);
    // One that came after the last write is not left for the next.
    const sigset_t urgent = urgentSignal();
    const timespec now{0, 0};
    while (sigtimedwait(&urgent, nullptr, &now) == SIGURG) {
    }
  }
  UrgentAlarm(const UrgentAlarm&) = delete;
  UrgentAlarm& operator=(const UrgentAlarm&) = delete;
  /// Whether there is a timer: without one a write is made only while the terminal has room.
  bool armed() const { return id_ >= 0; }
  void at(Clock::time_point when) noexcept {
    const auto since = when.time_since_epoch();  // the steady clock is CLOCK_MONOTONIC
    itimerspec spec{};
    spec.it_value.tv_sec = time_t(std::chrono::duration_cast<std::chrono::seconds>(since).count());
    spec.it_value.tv_nsec = long((since % std::chrono::seconds(1)) / std::chrono::nanoseconds(1));
    spec.it_interval.tv_nsec = long(std::chrono::nanoseconds(kInterruptEvery).count());
    syscall(SYS_timer_settime, id_, TIMER_ABSTIME, &spec, nullptr);
  }

 private:
  int id_ = -1;  // the kernel's timer ID
};

// writeTaken on the shared, blocking description: all of it, unless none has been taken for
// patience or the deadline has come, when the write in progress is interrupted. Safe in a signal
// handler.
Sent writeBlockingTaken(int fd, const char* data, size_t size, Clock::duration patience,
                        Clock::time_point deadline = Clock::time_point::max()) noexcept {
  Sent sent;
  Clock::time_point until = std::min(deadline, Clock::now() + patience);
  UrgentAlarm alarm;
  alarm.at(until);
  while (sent.bytes < size && Clock::now() < until) {
    if (!alarm.armed()) {
      // Nothing could interrupt it: written only while the terminal shows room.
      pollfd ready{fd, POLLOUT, 0};
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now());
      if (poll(&ready, 1, int(std::max<long long>(left.count(), 0))) <= 0) break;
    }
    const ssize_t written = interruptibleWrite(fd, data + sent.bytes, size - sent.bytes);
    if (written > 0) {
      sent.bytes += size_t(written);
      until = std::min(deadline, Clock::now() + patience);
      alarm.at(until);
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd ready{fd, POLLOUT, 0};  // someone made the terminal non-blocking: wait, don't spin
      poll(&ready, 1, int(kInterruptEvery.count()));
      continue;
    }
    sent.error = written < 0 ? errno : EIO;
    break;
  }
  return sent;
}

// The display thread's writes on the shared description: all of it, unless giveUpAt (steady
// clock ticks) comes first, which another flow sets and then interrupts the write in progress.
Sent writeUntilGivenUp(int fd, const char* data, size_t size,
                       const std::atomic<Clock::rep>& giveUpAt) noexcept {
  Sent sent;
  while (sent.bytes < size && Clock::now().time_since_epoch().count() < giveUpAt.load()) {
    const ssize_t written = interruptibleWrite(fd, data + sent.bytes, size - sent.bytes);
    if (written > 0) {
      sent.bytes += size_t(written);
    } else if (written < 0 && errno == EINTR) {
      continue;
    } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd ready{fd, POLLOUT, 0};  // someone made the terminal non-blocking: wait, don't spin
      poll(&ready, 1, int(kInterruptEvery.count()));
    } else {
      sent.error = written < 0 ? errno : EIO;
      break;
    }
  }
  return sent;
}

// Colours reset, autowrap on, cursor shown at the start of the line below the drawn screen.
// forced: a frame may have been cut off, so CAN first ends any sequence it left open. Written
// until the deadline, without blocking or interrupted there; the rest is dropped.
void handBackOutput(bool forced, Clock::time_point deadline) noexcept {
  const int fd = handBack.outputFd.exchange(-1);
  if (fd < 0) return;
  char bytes[96];
  size_t n = 0;
  auto put = [&](std::string_view s) {
    for (char c : s)
      if (n < sizeof bytes) bytes[n++] = c;
  };
  if (forced) put("\x18");
  if (handBack.ascii.load()) put("\x1b(B");  // a frame cut off may have left the line-drawing set
  put(kHandBack);
  put("\x1b[");
  char digits[8];
  int count = 0;
  for (unsigned rows = unsigned(handBack.rows.load()); count == 0 || rows != 0; rows /= 10)
    digits[count++] = char('0' + rows % 10);
  while (count > 0)
    put(std::string_view(&digits[--count], 1));
  put("H\r\n");
  const int quick = handBack.quickFd.load();
  const Clock::duration patience = deadline - Clock::now();
  if (quick >= 0) {
    writeTaken(quick, bytes, n, patience, deadline);
  } else {
    writeBlockingTaken(fd, bytes, n, patience, deadline);
  }
}

void handBackModes() noexcept {
  const int fd = handBack.modesFd.exchange(-1);
  if (fd >= 0) tcsetattr(fd, TCSANOW, &handBack.saved);
}

void handBackFromHandler() noexcept {
  handBackOutput(true, Clock::now() + kHandBackBound);
  handBackModes();
}

void handBackAtExit() {
  handBackFromHandler();  // only does something when the program ended without close()
}

bool isTerminal(int fd) {
  return isatty(fd) == 1;
}

}  // namespace

HostTerminal::Options HostTerminal::fromEnvironment() {
  Options options;
  options.profile = environmentProfile(isTerminal(options.outputFd));
  return options;
}

bool HostTerminal::Options::touchesATerminal() const {
  return profile.terminal || isTerminal(inputFd);
}

HostTerminal::HostTerminal(VideoMemory& video, Options options)
    : video_(video),
      options_(options),
      drawing_(options.profile.terminal),
      keyboard_(
          {options.inputFd, options.escapeTimeout},
          // A read from the terminal in the background would stop the program (or take
          // the shell's keys): the keyboard waits until it is in the foreground again.
          [this] { return held_.load() || takeIfForeground(); }, [this] { showNow(); }),
      writer_(options.profile.colours) {
  writer_.setColourErase(options.profile.colourErase);
  writer_.setAscii(!options.profile.utf8);
  handBack.ascii.store(!options.profile.utf8);

  // The keyboard's terminal; or, reading a pipe, the terminal drawn on, so that typing does not
  // echo into the picture.
  int fd = -1;
  if (keyboard_.fromTerminal()) {
    fd = options_.inputFd;
  } else if (drawing_ && isTerminal(options_.outputFd)) {
    fd = options_.outputFd;
  }
  if (fd >= 0 && tcgetattr(fd, &saved_) == 0) {
    modesFd_ = fd;
    program_ = saved_;
    // Keys one by one, unechoed, never waited for. ISIG stays: Ctrl-C, Ctrl-Z and Ctrl-\ become
    // signals for the signal thread. Enter is CR, as on the PC; Ctrl-S and Ctrl-Q are keys.
    program_.c_lflag &= tcflag_t(~(ICANON | ECHO | ECHONL | IEXTEN));
    program_.c_iflag &= tcflag_t(~(ICRNL | INLCR | IGNCR | IXON | ISTRIP));
    program_.c_cc[VMIN] = 0;
    program_.c_cc[VTIME] = 0;
    handBack.saved = saved_;
  }
  jobFd_ = modesFd_ >= 0                               ? modesFd_
           : drawing_ && isTerminal(options_.outputFd) ? options_.outputFd
                                                       : -1;

  if (drawing_) {
    // A description of its own, so that frames and giving the terminal back can be written
    // without blocking while the one the shell shares with us stays as it is.
    const std::string path = "/proc/self/fd/" + std::to_string(options_.outputFd);
    handBack.quickFd.store(open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    frameTimer_ = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    wake_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (frameTimer_ < 0 || wake_ < 0) {
      // Out of descriptors: said as what failed, not as the bare errno text.
      const std::string message =
          "cannot start the display: " + std::generic_category().message(errno);
      for (int fd : {frameTimer_, wake_, handBack.quickFd.exchange(-1)})
        if (fd >= 0) ::close(fd);
      throw std::runtime_error(message);
    }
    out_.reserve(16 * 1024);
    if (handBack.quickFd.load() < 0) prepareInterrupts();
  }

  static std::once_flag atExit;
  std::call_once(atExit, [] { std::atexit(handBackAtExit); });
  if (modesFd_ >= 0 || drawing_) installCrashHandlers(handBackFromHandler);
  if (drawing_) {
    const auto [rows, columns] = terminalSize();
    writer_.resize(rows, columns);
    handBack.rows.store(writer_.visibleRows());
  }
  // From here on an ending signal gives back what is taken, under the same lock as the taking.
  if (options_.signals) options_.signals->attach(this);
  // In the background (spt &) nothing is taken until the program comes to the foreground.
  takeIfForeground();
  if (drawing_) {
    video_.watch(this);
    try {
      display_ = startQuietThread("spt-display", [this] { displayLoop(); });
      std::lock_guard lock(displayEnd_);
      displayHandle_ = display_.native_handle();
      displayRunning_ = true;
    } catch (...) {
      // No destructor runs for a terminal that was not made: the signals must not reach it.
      if (options_.signals) options_.signals->attach(nullptr);
      video_.watch(nullptr);
      leaveProgramModes();
      throw;
    }
  }
}

HostTerminal::~HostTerminal() {
  close();
  if (options_.signals) options_.signals->attach(nullptr);
  for (int fd : {handBack.quickFd.exchange(-1), frameTimer_, wake_})
    if (fd >= 0) ::close(fd);
}

bool HostTerminal::foreground() const noexcept {
  if (jobFd_ < 0) return true;
  const pid_t group = tcgetpgrp(jobFd_);
  // No job control on it (not the controlling terminal): always ours.
  return group < 0 || group == getpgrp();
}

bool HostTerminal::takeIfForeground() noexcept {
  std::lock_guard lock(modes_);
  return takeLocked(closed_.load());
}

bool HostTerminal::takeLocked(bool closing) noexcept {
  if (held_.load()) return true;
  if (closing || paused_ || !foreground()) return false;
  if (modesFd_ >= 0) {
    // Published first: a crash in between gives back modes that are still the shell's.
    handBack.modesFd.store(modesFd_);
    if (tcsetattr(modesFd_, TCSANOW, &program_) != 0) handBack.modesFd.store(-1);
  }
  if (drawing_ && !away_.load()) handBack.outputFd.store(options_.outputFd);
  held_.store(true);
  repaintPending_.store(true);  // whatever the shell drew meanwhile goes
  wakeDisplay();
  return true;
}

void HostTerminal::leaveProgramModes() noexcept {
  std::lock_guard lock(modes_);
  handBackModes();
}

std::pair<int, int> HostTerminal::terminalSize() const {
  if (options_.size) return *options_.size;
  winsize size{};
  if (ioctl(options_.outputFd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0)
    return {size.ws_row, size.ws_col};
  return kDefaultSize;
}

void HostTerminal::outputFailed(int error) noexcept {
  handBack.outputFd.store(-1);
  away_.store(true);
  if (error == EIO && drawing_) {
    // A terminal that hung up: as SIGHUP does, unless SIGHUP is ignored (nohup), when the run
    // goes on without a screen.
    if (endsTheProgram(SIGHUP)) {
      leaveProgramModes();
      endBySignal(SIGHUP);
    }
    return;
  }
  if (error == EPIPE && endsTheProgram(SIGPIPE)) {
    // The reader has gone (spt | head -1): quietly, as SIGPIPE would have ended it.
    leaveProgramModes();
    endBySignal(SIGPIPE);
  }
  int none = 0;
  outputError_.compare_exchange_strong(none, error);
}

// --- Display

void HostTerminal::wakeDisplay() noexcept {
  if (wake_ < 0) return;
  const uint64_t one = 1;
  if (::write(wake_, &one, sizeof one) < 0) {
  }
}

void HostTerminal::setFrameTimer(std::chrono::nanoseconds after) noexcept {
  itimerspec when{};
  when.it_value.tv_sec = time_t(after.count() / 1'000'000'000);
  when.it_value.tv_nsec = long(after.count() % 1'000'000'000);
  timerfd_settime(frameTimer_, 0, &when, nullptr);
}

void HostTerminal::armFrameTimer() noexcept {
  if (!timerArmed_.exchange(true)) setFrameTimer(options_.framePeriod);
}

// Disarmed before the note is cleared: a change that comes between finds the note still set and
// arms nothing, and the frame that disarms takes it, as it takes the changes after this. Cleared
// first, that change could arm the timer just before it was disarmed, and leave the note set on
// a timer that no longer runs, so that no later change armed it.
void HostTerminal::disarmFrameTimer() noexcept {
  if (!timerArmed_.load()) return;
  setFrameTimer(std::chrono::nanoseconds{0});
  timerArmed_.store(false);
}

bool HostTerminal::drawnByItsFlow() const noexcept {
  return HostTicks::handlerDrawsOnReturn() || bannerFlow_.load() == std::this_thread::get_id();
}

// A change. Its flow draws it when it next waits, and then disarms the timer; a flow that may go
// on working instead (a drive that answers slowly) has it drawn by the display thread one frame
// period later. A flow that is about to draw arms nothing: two system calls a wake saved.
// Arming the timer wakes nobody.
void HostTerminal::screenChanged() noexcept {
  if (!drawnByItsFlow()) armFrameTimer();
}

void HostTerminal::displayLoop() {
  struct Ended {
    HostTerminal& terminal;
    ~Ended() {
      {
        std::lock_guard lock(terminal.displayEnd_);
        terminal.displayRunning_ = false;
      }
      terminal.displayEnded_.notify_all();
    }
  } ended{*this};
  while (true) {
    const Turn turn = drawFrame();
    // A flow found the gate taken by this turn: its change is drawn now, not at the next wake.
    if (!turn.waiting && drawWanted_.load()) continue;
    // A terminal that shows room but takes nothing is looked at again a little later, not at once.
    if (turn.waiting && !turn.progressed) poll(nullptr, 0, 2);
    pollfd watched[3] = {
        {frameTimer_, POLLIN, 0}, {wake_, POLLIN, 0}, {handBack.quickFd.load(), POLLOUT, 0}};
    // In the background (or stopped short) look again now and then whether it is ours again.
    const int timeout = held_.load() ? -1 : int(kForegroundCheck.count());
    poll(watched, turn.waiting ? 3 : 2, timeout);
    uint64_t count = 0;
    if ((watched[0].revents & POLLIN) && ::read(frameTimer_, &count, sizeof count) < 0) {
    }
    if ((watched[1].revents & POLLIN) && ::read(wake_, &count, sizeof count) < 0) {
    }
    if (stopping_.load()) return;
  }
}

HostTerminal::Turn HostTerminal::drawFrame() {
  output_.enter();
  drawWanted_.store(false);
  Turn turn;
  if (bellPending_.exchange(false) && held_.load() && !away_.load()) backlog_ += '\a';
  const size_t left = backlog_.size();
  // The rest of the last frame goes before anything else.
  if (left == 0 || sendBacklog()) {
    if (!held_.load()) takeIfForeground();
    takeSignalledChanges();
    if (held_.load() && !away_.load()) {
      composeFrame();
      if (!out_.empty()) send(out_);
    }
  }
  turn.waiting = !backlog_.empty();
  turn.progressed = left == 0 || backlog_.size() < left;
  output_.leave();
  return turn;
}

void HostTerminal::takeSignalledChanges() {
  writer_.setBannerRunning(bannerFlow_.load() != std::thread::id{});
  if (resizePending_.exchange(false)) {
    const auto [rows, columns] = terminalSize();
    writer_.resize(rows, columns);
    handBack.rows.store(writer_.visibleRows());
  }
  if (repaintPending_.exchange(false)) writer_.invalidate();
}

// The timer is disarmed before the changes are taken: one made after that arms it again.
void HostTerminal::composeFrame() {
  disarmFrameTimer();
  const uint32_t rows = video_.takeChanges(back_, writer_.repaints());
  writer_.frame(back_, video_.cursor(), out_, rows);
}

bool HostTerminal::sendBacklog() noexcept {
  const int fd = handBack.quickFd.load();
  // No second description: the display thread writes and waits, until the hand-back.
  const Sent sent =
      fd < 0 ? writeUntilGivenUp(options_.outputFd, backlog_.data(), backlog_.size(), giveUpAt_)
             : writeTaken(fd, backlog_.data(), backlog_.size(), Clock::duration::zero());
  if (sent.error != 0) {
    backlog_.clear();
    outputFailed(sent.error);
    return true;
  }
  backlog_.erase(0, sent.bytes);
  return backlog_.empty();
}

void HostTerminal::send(std::string_view bytes) noexcept {
  if (away_.load()) return;
  const bool waiting = !backlog_.empty();
  backlog_.append(bytes);
  if (!waiting && !sendBacklog()) wakeDisplay();
}

void HostTerminal::showNow() noexcept {
  if (!drawing_ || closed_.load()) return;
  if (handBack.quickFd.load() < 0) {
    wakeDisplay();  // no way to write without waiting: the display thread draws
    return;
  }
  drawWanted_.store(true);
  drawWanted();
}

// A flow that finds the gate taken leaves drawWanted_ set; the holder, once it has let go,
// finds it and draws again, so no change waits for the frame timer behind another flow's frame
// (the clock and the banner step at the same tick every two seconds).
void HostTerminal::drawWanted() noexcept {
  while (drawWanted_.load() && output_.tryEnter()) {
    drawWanted_.store(false);
    if (backlog_.empty() && held_.load() && !away_.load() && !closed_.load()) {
      takeSignalledChanges();
      composeFrame();
      if (!out_.empty()) send(out_);
    }
    output_.leave();
  }
}

// While the banner runs, the main flow only reads a key, writes the row and waits, and draws
// before it waits.
void HostTerminal::bannerRunning(bool running) {
  bannerFlow_.store(running ? std::this_thread::get_id() : std::thread::id{});
  if (drawing_) screenChanged();  // the row the terminal shows may change: a frame is due
}

void HostTerminal::keepFinalScreen() {
  finalScreen_ = video_.snapshot();
}

void HostTerminal::stopDisplay() {
  stopping_.store(true);
  wakeDisplay();
  if (handBack.quickFd.load() < 0) {
    // What the terminal has not taken of a frame goes with the last one, within its bound.
    giveUpAt_.store(Clock::now().time_since_epoch().count());
    std::unique_lock lock(displayEnd_);
    while (displayRunning_) {
      pthread_kill(displayHandle_, SIGURG);
      displayEnded_.wait_for(lock, kInterruptEvery);
    }
  }
  display_.join();
}

void HostTerminal::interruptDisplay() noexcept {
  std::lock_guard lock(displayEnd_);
  if (displayRunning_) pthread_kill(displayHandle_, SIGURG);
}

bool HostTerminal::enterForHandBack(Clock::time_point deadline) noexcept {
  if (handBack.quickFd.load() >= 0) return output_.enterWithin(kHandBackBound);
  giveUpAt_.store(Clock::now().time_since_epoch().count());
  while (true) {
    if (output_.enterWithin(kInterruptEvery)) return true;
    if (Clock::now() >= deadline) return false;
    interruptDisplay();  // every few ms: one that lands just before its write is not lost
  }
}

void HostTerminal::close() {
  {
    std::lock_guard lock(modes_);  // so that a resume sees the end begun or not at all
    if (closed_.exchange(true)) return;
  }
  if (display_.joinable()) {
    video_.watch(nullptr);
    stopDisplay();
  }
  if (drawing_) {
    const bool entered = output_.enterWithin(kHandBackBound);
    // Only a terminal the program holds gets the last frame: in the background nothing is
    // written over the shell.
    if (entered && held_.load() && !away_.load() && handBack.outputFd.exchange(-1) >= 0) {
      takeSignalledChanges();
      std::string out = std::move(backlog_);
      backlog_.clear();
      std::string frame;
      writer_.frame(video_.snapshot(), video_.cursor(), frame);
      out += frame;
      writer_.finish(out);
      handedBackSize_ = {writer_.rows(), writer_.columns()};
      // A terminal that reads nothing any more does not hold up the end.
      const int quick = handBack.quickFd.load();
      if (const int error =
              quick >= 0
                  ? writeTaken(quick, out.data(), out.size(), kHandBackBound).error
                  : writeBlockingTaken(options_.outputFd, out.data(), out.size(), kHandBackBound)
                        .error)
        outputFailed(error);
    }
    if (entered) output_.leave();
  }
  leaveProgramModes();
  if (modesFd_ >= 0 || drawing_) removeCrashHandlers();
  if (!drawing_) {
    const std::string text =
        plainText(finalScreen_ ? *finalScreen_ : video_.snapshot(), !options_.profile.utf8);
    const FileSizeSignalHeld held;  // a file over ulimit -f is a write error
    if (const int error = writeAll(options_.outputFd, text.data(), text.size()))
      outputFailed(error);
  }
}

std::string HostTerminal::smallTerminalMessage() const {
  const auto [rows, columns] = handedBackSize_;
  // The classic terminal is enough: its last row shows the banner while it runs.
  if (rows == 0 || (rows >= VideoMemory::kRows - 1 && columns >= VideoMemory::kColumns)) return "";
  return "spt: the screen needs " + std::to_string(VideoMemory::kColumns) + " x " +
         std::to_string(VideoMemory::kRows - 1) + "; this terminal was " + std::to_string(columns) +
         " x " + std::to_string(rows);
}

// --- Signals

void HostTerminal::release() noexcept {
  const Clock::time_point deadline = Clock::now() + kHandBackBound;
  outputHeld_ = enterForHandBack(deadline);
  // The rest of a frame the terminal had not taken is dropped, cut off where it stands.
  const bool cut = !outputHeld_ || !backlog_.empty();
  if (outputHeld_) backlog_.clear();
  {
    std::lock_guard lock(modes_);
    paused_ = true;
    held_.store(false);
  }
  handBackOutput(cut, std::max(deadline, Clock::now() + kHandBackWrite));
  handBackModes();
}

void HostTerminal::resumed() noexcept {
  {
    std::lock_guard lock(modes_);
    paused_ = false;
    // Whatever held before (a stop from outside) is taken afresh: in the foreground the modes
    // again, since the shell has set its own; in the background nothing at all, and nothing is
    // given back there either: the shell has the terminal. Once the end has begun, a program in
    // the foreground keeps what the end is to give back, and takes nothing more.
    const bool closing = closed_.load();
    if (!closing) giveUpAt_.store(Clock::time_point::max().time_since_epoch().count());
    if (!closing || !foreground()) {
      held_.store(false);
      handBack.outputFd.store(-1);
      handBack.modesFd.store(-1);
      takeLocked(closing);
    }
  }
  if (outputHeld_) {
    outputHeld_ = false;
    output_.leave();
  }
  wakeDisplay();
  // A wait for a key that began in the foreground must not read on in the background.
  keyboard_.wake();
}

void HostTerminal::resized() noexcept {
  resizePending_.store(true);
  wakeDisplay();
}

// --- Bell

void HostTerminal::beep() {
  if (!drawing_ || closed_.load()) return;
  if (handBack.quickFd.load() < 0) {
    // The display thread rings it: this flow must not wait behind a frame the terminal is slow
    // to take.
    bellPending_.store(true);
    wakeDisplay();
    return;
  }
  output_.enter();
  if (held_.load() && !away_.load()) send("\a");  // after the rest of a frame, if any
  output_.leave();
  drawWanted();
}

}  // namespace spt::host
