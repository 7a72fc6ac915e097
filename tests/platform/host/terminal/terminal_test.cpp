// The terminal over pipes: the final screen as text, keys from a stream, and the display
// thread's frames (read back through the terminal model). A real terminal is the tmux test's.
#include "platform/host/terminal/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <functional>
#include <string>

#include "support/shows_screen.h"
#include "vt/vt_screen.h"

namespace spt::host {
namespace {

using namespace std::chrono_literals;

struct Pipe {
  Pipe() {
    if (pipe(fds.data()) != 0) std::abort();
  }
  ~Pipe() {
    closeRead();
    closeWrite();
  }
  void closeRead() {
    if (fds[0] >= 0) ::close(fds[0]);
    fds[0] = -1;
  }
  void closeWrite() {
    if (fds[1] >= 0) ::close(fds[1]);
    fds[1] = -1;
  }
  void write(std::string_view bytes) const {
    ASSERT_EQ(::write(fds[1], bytes.data(), bytes.size()), ssize_t(bytes.size()));
  }
  /// What is waiting now, without waiting.
  std::string available() const {
    std::string out;
    pollfd p{fds[0], POLLIN, 0};
    char buffer[65536];
    while (poll(&p, 1, 0) > 0 && (p.revents & POLLIN)) {
      const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
      if (n <= 0) break;
      out.append(buffer, size_t(n));
    }
    return out;
  }
  std::array<int, 2> fds{-1, -1};
};

HostTerminal::Options over(const Pipe& input, const Pipe& output, TerminalProfile profile) {
  HostTerminal::Options options;
  options.inputFd = input.fds[0];
  options.outputFd = output.fds[1];
  options.profile = profile;
  options.size = std::pair{25, 80};
  return options;
}

constexpr TerminalProfile kNoTerminal{false, ColourMode::kSixteen};
constexpr TerminalProfile kColourTerminal{true, ColourMode::kSixteen};

TEST(HostTerminal, OutputThatIsNoTerminalGetsTheKeptScreenOnceAsText) {
  Pipe input, output;
  VideoMemory video;
  video.storeRun(VideoMemory::indexOf(1, 1), "Drive C:   ", 0x1F);
  {
    HostTerminal terminal(video, over(input, output, kNoTerminal));
    EXPECT_TRUE(terminal.colour());
    video.storeRun(VideoMemory::indexOf(2, 3), "\xC9\xCD\xBB", 0x4E);
    terminal.beep();
    EXPECT_EQ(output.available(), "") << "nothing while the program runs";
    terminal.keepFinalScreen();
    video.storeRun(VideoMemory::indexOf(1, 1), "exit effect", 0x07);
    terminal.close();
    std::string expected = "Drive C:\n  \xE2\x95\x94\xE2\x95\x90\xE2\x95\x97\n";
    for (int row = 3; row <= 25; ++row)
      expected += "\n";
    EXPECT_EQ(output.available(), expected);
    terminal.close();
  }
  EXPECT_EQ(output.available(), "") << "written once";
}

TEST(HostTerminal, WithoutKeepFinalScreenTheLastScreenIsWritten) {
  Pipe input, output;
  VideoMemory video;
  HostTerminal terminal(video, over(input, output, {false, ColourMode::kNone}));
  EXPECT_FALSE(terminal.colour());
  video.storeRun(VideoMemory::indexOf(25, 1), "last", 0x07);
  terminal.close();
  EXPECT_EQ(output.available(), std::string(24, '\n') + "last\n");
}

TEST(HostTerminal, AStreamsBytesAreTheKeysUntilItEnds) {
  Pipe input, output;
  VideoMemory video;
  HostTerminal terminal(video, over(input, output, kNoTerminal));
  EXPECT_EQ(terminal.keyboard().pollKey(), "") << "no key waiting: no wait either";
  input.write("ab\n\xC3\xA9\x1b");
  EXPECT_TRUE(terminal.keyboard().waitForKey());
  for (const char* key : {"a", "b", "\r", "\x82", "\x1b"})
    EXPECT_EQ(terminal.keyboard().pollKey(), key);
  EXPECT_EQ(terminal.keyboard().pollKey(), "");
  input.write("z");
  input.closeWrite();
  EXPECT_TRUE(terminal.keyboard().waitForKey());
  EXPECT_EQ(terminal.keyboard().pollKey(), "z");
  EXPECT_FALSE(terminal.keyboard().waitForKey()) << "input ended: no key can come";
  EXPECT_FALSE(terminal.keyboard().waitForKey());
  EXPECT_EQ(terminal.keyboard().pollKey(), "");
}

TEST(HostTerminal, NoStandardInputAtAll) {
  Pipe output;
  const int unused = open("/dev/null", O_RDONLY);
  ASSERT_GE(unused, 0);
  ::close(unused);  // a descriptor number that is open no more
  VideoMemory video;
  HostTerminal::Options options;
  options.inputFd = unused;
  options.outputFd = output.fds[1];
  options.profile = kNoTerminal;
  HostTerminal terminal(video, options);
  EXPECT_FALSE(terminal.keyboard().waitForKey());
  EXPECT_EQ(terminal.keyboard().pollKey(), "");
}

// Reads the display's bytes into a terminal model until it shows what is wanted.
struct Reader {
  explicit Reader(const Pipe& pipe) : pipe(pipe) {}
  bool until(const std::function<bool(const tools::VtScreen&)>& wanted) {
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!wanted(vt)) {
      pollfd p{pipe.fds[0], POLLIN, 0};
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0 || poll(&p, 1, int(left.count())) <= 0) return false;
      char buffer[65536];
      const ssize_t n = ::read(pipe.fds[0], buffer, sizeof buffer);
      if (n <= 0) return false;
      bytes.append(buffer, size_t(n));
      vt.feed(std::string_view(buffer, size_t(n)));
    }
    return true;
  }
  const Pipe& pipe;
  tools::VtScreen vt{25, 80};
  std::string bytes;
};

TEST(HostTerminal, DisplayThreadDrawsEveryChangeFromAnyThread) {
  Pipe input, output;
  VideoMemory video;
  video.storeRun(0, "first", 0x1E);
  video.setCursor({24, 1, true});
  HostTerminal terminal(video, over(input, output, kColourTerminal));
  Reader reader(output);
  ASSERT_TRUE(reader.until(
      [&](auto&) { return test::showsScreen(reader.vt, video.snapshot(), true, 25, 80); }));
  // A cell from another thread, as the clock writes it.
  std::thread clock([&] { video.storeRun(VideoMemory::indexOf(3, 42), "12:00:00am", 0x1E); });
  clock.join();
  ASSERT_TRUE(reader.until([&](auto& vt) { return vt.at(3, 51).glyph == U'm'; }));
  EXPECT_TRUE(test::showsScreen(reader.vt, video.snapshot(), true, 25, 80));
  EXPECT_EQ(reader.vt.cursorRow(), 24);
  terminal.beep();
  ASSERT_TRUE(reader.until([&](auto& vt) { return vt.controlBytes() == 1; })) << "no BEL";
  video.setCursor({24, 1, true});
  terminal.close();
  ASSERT_TRUE(reader.until([&](auto& vt) { return vt.autowrap() && vt.cursorVisible(); }));
  EXPECT_EQ(reader.vt.pen().foreground, tools::kDefault);
  EXPECT_TRUE(test::showsScreen(reader.vt, video.snapshot(), true, 24, 80));
  EXPECT_EQ(reader.vt.cursorRow(), 25) << "the shell's line starts below the screen's text";
  EXPECT_EQ(reader.vt.scrolls(), 0);
  EXPECT_EQ(reader.vt.wraps(), 0);
}

TEST(HostTerminal, ReleasedTerminalGetsNoFrameUntilResumedAndThenARepaint) {
  Pipe input, output;
  VideoMemory video;
  video.storeRun(0, "before", 0x1E);
  HostTerminal terminal(video, over(input, output, kColourTerminal));
  Reader reader(output);
  ASSERT_TRUE(reader.until([&](auto& vt) { return vt.at(1, 6).glyph == U'e'; }));
  terminal.release();
  ASSERT_TRUE(reader.until([&](auto& vt) { return vt.autowrap() && vt.cursorVisible(); }));
  EXPECT_EQ(reader.vt.pen().background, tools::kDefault);
  video.storeRun(0, "during", 0x1E);  // while stopped nothing may reach the terminal
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(output.available().find("during"), std::string::npos);
  reader.vt.feed("\x1b[0m\x1b[2J$ fg");  // the shell's turn
  terminal.resumed();
  ASSERT_TRUE(reader.until([&](auto& vt) {
    return test::showsScreen(vt, video.snapshot(), true, 25, 80);
  })) << "no repaint";
  EXPECT_FALSE(reader.vt.autowrap());
  terminal.close();
}

TEST(HostTerminal, SmallerTerminalGetsOnlyTheRowsThatFit) {
  Pipe input, output;
  VideoMemory video;
  video.storeRun(VideoMemory::indexOf(25, 70), "corner", 0x4F);
  HostTerminal::Options options = over(input, output, kColourTerminal);
  options.size = std::pair{24, 80};
  HostTerminal terminal(video, options);
  Reader reader(output);
  reader.vt = tools::VtScreen(24, 80);
  ASSERT_TRUE(reader.until(
      [&](auto& vt) { return test::showsScreen(vt, video.snapshot(), true, 24, 80); }));
  EXPECT_EQ(reader.bytes.find("corner"), std::string::npos) << "row 25 does not fit";
  terminal.close();
}

}  // namespace
}  // namespace spt::host
