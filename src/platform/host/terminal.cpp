// The terminal. What giving the terminal back needs (the descriptors, the saved modes, the rows
// drawn) is kept ready in one small record, so that a signal or a crash can do it with write(2)
// and tcsetattr alone.
#include "platform/host/terminal.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <array>
#include <cstdlib>

namespace spt::host {
namespace {

/// The display draws at most one frame per period, so a burst of writes costs one frame and a
/// change waits at most this long.
constexpr std::chrono::milliseconds kFramePeriod{16};
/// How long a signal waits for a frame that is being written to finish.
constexpr std::chrono::milliseconds kFrameWait{250};
/// A terminal that cannot say its size is taken to be the classic one.
constexpr std::pair<int, int> kDefaultSize{24, 80};

struct HandBack {
  std::atomic<int> outputFd{-1};  // the terminal drawn on, until it is handed back
  std::atomic<int> rows{VideoMemory::kRows};
  std::atomic<int> modesFd{-1};  // the terminal in the program's modes, until they are put back
  termios saved{};
};
HandBack handBack;

bool writeAll(int fd, const char* data, size_t size) noexcept {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written > 0) {
      data += written;
      size -= size_t(written);
    } else if (written < 0 && errno == EINTR) {
      continue;
    } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd ready{fd, POLLOUT, 0};  // someone made the terminal non-blocking: wait, don't spin
      if (poll(&ready, 1, -1) < 0 && errno != EINTR) return false;
    } else {
      return false;
    }
  }
  return true;
}

// Colours reset, autowrap on, cursor shown at the start of the line below the drawn screen.
// forced: a frame may have been cut off, so CAN first ends any sequence it left open.
void handBackOutput(bool forced) noexcept {
  const int fd = handBack.outputFd.exchange(-1);
  if (fd < 0) return;
  char bytes[96];
  size_t n = 0;
  auto put = [&](std::string_view s) {
    for (char c : s)
      if (n < sizeof bytes) bytes[n++] = c;
  };
  if (forced) put("\x18");
  put(kHandBack);
  put("\x1b[");
  char digits[8];
  int count = 0;
  for (unsigned rows = unsigned(handBack.rows.load()); count == 0 || rows != 0; rows /= 10)
    digits[count++] = char('0' + rows % 10);
  while (count > 0)
    put(std::string_view(&digits[--count], 1));
  put("H\r\n");
  writeAll(fd, bytes, n);
}

void handBackModes() noexcept {
  const int fd = handBack.modesFd.exchange(-1);
  if (fd >= 0) tcsetattr(fd, TCSANOW, &handBack.saved);
}

void handBackFromHandler() noexcept {
  handBackOutput(true);
  handBackModes();
}

void handBackAtExit() {
  handBackFromHandler();  // only does something when the program ended without close()
}

bool isTerminal(int fd) {
  return isatty(fd) == 1;
}

}  // namespace

bool terminalHasColour(std::string_view term) {
  // The classic DEC terminals (and their "-8bit", "-am"... variants) have no colour, nor do the
  // monochrome entries of terminfo, named "-m" or "-mono".
  constexpr std::array<std::string_view, 8> kMonochrome = {"vt52",  "vt100", "vt102", "vt220",
                                                           "vt320", "vt420", "vt510", "vt520"};
  const std::string_view base = term.substr(0, term.find('-'));
  for (std::string_view name : kMonochrome)
    if (base == name) return false;
  auto endsWith = [&](std::string_view tail) {
    return term.size() >= tail.size() && term.substr(term.size() - tail.size()) == tail;
  };
  return !(endsWith("-m") || endsWith("-mono") || term.find("-m-") != std::string_view::npos);
}

TerminalProfile detectProfile(bool outputIsTerminal, const char* term, const char* colorTerm,
                              const char* noColor) {
  const std::string_view termName = term ? term : "";
  const std::string_view colourTerm = colorTerm ? colorTerm : "";
  TerminalProfile profile;
  profile.terminal = outputIsTerminal && !termName.empty() && termName != "dumb";
  if ((noColor && *noColor) || (profile.terminal && !terminalHasColour(termName))) {
    profile.colours = ColourMode::kNone;
  } else if (colourTerm == "truecolor" || colourTerm == "24bit") {
    profile.colours = ColourMode::kTrueColour;
  } else {
    profile.colours = ColourMode::kSixteen;
  }
  return profile;
}

bool erasesInColour(const char* term, const char* sty, const char* tmux) {
  if (tmux && *tmux) return true;
  if (sty && *sty) return false;
  return !std::string_view(term ? term : "").starts_with("screen");
}

HostTerminal::Options HostTerminal::fromEnvironment() {
  Options options;
  options.profile = detectProfile(isTerminal(options.outputFd), std::getenv("TERM"),
                                  std::getenv("COLORTERM"), std::getenv("NO_COLOR"));
  options.profile.colourErase =
      erasesInColour(std::getenv("TERM"), std::getenv("STY"), std::getenv("TMUX"));
  return options;
}

HostTerminal::HostTerminal(VideoMemory& video, Options options)
    : video_(video),
      options_(options),
      drawing_(options.profile.terminal),
      decoder_(isTerminal(options.inputFd) ? KeyDecoder::Source::kTerminal
                                           : KeyDecoder::Source::kStream),
      writer_(options.profile.colours) {
  writer_.setColourErase(options.profile.colourErase);
  if (fcntl(options_.inputFd, F_GETFD) < 0) inputEnded_ = true;  // no standard input at all

  // The keyboard's terminal; or, reading a pipe, the terminal drawn on, so that typing does not
  // echo into the picture.
  int fd = -1;
  if (decoder_.source() == KeyDecoder::Source::kTerminal) {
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

  static std::once_flag atExit;
  std::call_once(atExit, [] { std::atexit(handBackAtExit); });
  if (modesFd_ >= 0 || drawing_) installCrashHandlers(handBackFromHandler);
  enterProgramModes();

  if (drawing_) {
    const auto [rows, columns] = terminalSize();
    writer_.resize(rows, columns);
    handBack.rows.store(writer_.visibleRows());
    handBack.outputFd.store(options_.outputFd);
    display_ = startQuietThread([this] { displayLoop(); });
  }
}

HostTerminal::~HostTerminal() {
  close();
}

void HostTerminal::enterProgramModes() {
  std::lock_guard lock(modes_);
  if (modesFd_ < 0 || closed_.load()) return;
  if (tcsetattr(modesFd_, TCSANOW, &program_) == 0) handBack.modesFd.store(modesFd_);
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

// --- Display

void HostTerminal::displayLoop() {
  std::string out;
  out.reserve(16 * 1024);
  while (true) {
    drawFrame(out);
    const Clock::time_point drawn = Clock::now();
    video_.waitForChange();
    std::unique_lock lock(wake_);
    wakeCv_.wait_until(lock, drawn + kFramePeriod,
                       [&] { return stopping_.load() || showNow_.load(); });
    if (stopping_.load()) return;
  }
}

void HostTerminal::takeSignalledChanges() {
  if (resizePending_.exchange(false)) {
    const auto [rows, columns] = terminalSize();
    writer_.resize(rows, columns);
    handBack.rows.store(writer_.visibleRows());
  }
  if (repaintPending_.exchange(false)) writer_.invalidate();
}

void HostTerminal::showNow() noexcept {
  if (!drawing_) return;
  {
    std::lock_guard lock(wake_);
    showNow_.store(true);
  }
  wakeCv_.notify_all();
}

void HostTerminal::drawFrame(std::string& out) {
  showNow_.store(false);
  // The frame is worked out inside the gate, so that one made before a stop is never written
  // after it: the repaint the resume asks for is seen first.
  output_.enter();
  takeSignalledChanges();
  if (!outputReleased_.load()) {
    writer_.frame(video_.snapshot(), video_.cursor(), out);
    if (!out.empty() && !writeAll(options_.outputFd, out.data(), out.size())) {
      outputReleased_.store(true);  // the terminal has gone away
      handBack.outputFd.store(-1);
    }
  }
  output_.leave();
}

void HostTerminal::keepFinalScreen() {
  finalScreen_ = video_.snapshot();
}

void HostTerminal::close() {
  if (closed_.exchange(true)) return;
  if (display_.joinable()) {
    {
      std::lock_guard lock(wake_);
      stopping_.store(true);
    }
    wakeCv_.notify_all();
    video_.interrupt();
    display_.join();
  }
  if (drawing_) {
    const bool entered = output_.enterWithin(kFrameWait);
    if (!outputReleased_.exchange(true) && handBack.outputFd.exchange(-1) >= 0) {
      takeSignalledChanges();
      std::string out;
      const VideoMemory::Cursor cursor = video_.cursor();
      writer_.frame(video_.snapshot(), cursor, out);
      writer_.finish(cursor, out);
      writeAll(options_.outputFd, out.data(), out.size());
    }
    if (entered) output_.leave();
  }
  leaveProgramModes();
  if (modesFd_ >= 0 || drawing_) removeCrashHandlers();
  if (!drawing_) {
    const std::string text = plainText(finalScreen_ ? *finalScreen_ : video_.snapshot());
    writeAll(options_.outputFd, text.data(), text.size());
  }
}

// --- Signals

void HostTerminal::release() noexcept {
  outputHeld_ = output_.enterWithin(kFrameWait);
  outputReleased_.store(true);
  handBackOutput(!outputHeld_);
  handBackModes();
}

void HostTerminal::resumed() noexcept {
  if (!closed_.load()) {
    enterProgramModes();
    if (drawing_ && outputReleased_.load()) {
      handBack.outputFd.store(options_.outputFd);
      outputReleased_.store(false);
    }
    repaintPending_.store(true);  // the shell has been drawing meanwhile
    video_.interrupt();
  }
  if (outputHeld_) {
    outputHeld_ = false;
    output_.leave();
  }
}

void HostTerminal::resized() noexcept {
  resizePending_.store(true);
  video_.interrupt();
}

// --- Bell

void HostTerminal::beep() {
  if (!drawing_ || closed_.load()) return;
  output_.enter();
  if (!outputReleased_.load()) writeAll(options_.outputFd, "\a", 1);
  output_.leave();
}

// --- Keyboard

void HostTerminal::readInput(int timeoutMs) {
  if (inputEnded_) return;
  pollfd input{options_.inputFd, POLLIN, 0};
  const int ready = poll(&input, 1, timeoutMs);
  if (ready == 0 || (ready < 0 && (errno == EINTR || errno == EAGAIN))) return;
  if (ready > 0 && (input.revents & POLLIN)) {
    char bytes[256];
    const ssize_t n = ::read(options_.inputFd, bytes, sizeof bytes);
    if (n > 0) {
      decoder_.feed(std::string_view(bytes, size_t(n)));
      lastByte_ = Clock::now();
      return;
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) return;
  }
  // The end of the input, a hang-up or an error: no key can come any more.
  inputEnded_ = true;
  decoder_.flush();
}

void HostTerminal::flushLoneEscape() {
  if (decoder_.holding() && decoder_.source() == KeyDecoder::Source::kTerminal &&
      Clock::now() - lastByte_ >= options_.escapeTimeout) {
    decoder_.flush();
  }
}

std::string HostTerminal::pollKey() {
  if (!decoder_.hasKey()) {
    readInput(0);
    flushLoneEscape();
  }
  return decoder_.takeKey();
}

bool HostTerminal::waitForKey() {
  showNow();
  while (!decoder_.hasKey()) {
    if (inputEnded_) return false;
    int timeoutMs = -1;
    if (decoder_.holding() && decoder_.source() == KeyDecoder::Source::kTerminal) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(
          lastByte_ + options_.escapeTimeout - Clock::now());
      timeoutMs = left.count() > 0 ? int(left.count()) : 0;
    }
    readInput(timeoutMs);
    flushLoneEscape();
  }
  return true;
}

void openMissingStandardDescriptors() noexcept {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0) continue;
    const int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) {
      dup2(opened, fd);
      ::close(opened);
    }
  }
}

}  // namespace spt::host
