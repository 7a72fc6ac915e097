// The keyboard over a pseudo-terminal in raw mode and over a pipe: a read takes one key's bytes
// and leaves everything typed after it where it was, for whoever reads the input next.
#include "platform/host/terminal/keyboard.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace spt::host {
namespace {

using namespace std::chrono_literals;

// A pseudo-terminal whose far end the test types into; the near end is the keyboard's.
struct Pty {
  Pty() {
    master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
    slave = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios raw{};
    if (slave >= 0 && tcgetattr(slave, &raw) == 0) {
      cfmakeraw(&raw);
      raw.c_cc[VMIN] = 0;
      raw.c_cc[VTIME] = 0;
      tcsetattr(slave, TCSANOW, &raw);
    }
  }
  ~Pty() {
    if (slave >= 0) close(slave);
    if (master >= 0) close(master);
  }
  bool type(std::string_view bytes) const {
    if (write(master, bytes.data(), bytes.size()) != ssize_t(bytes.size())) return false;
    // Until the bytes have reached the near end.
    pollfd ready{slave, POLLIN, 0};
    return poll(&ready, 1, 5000) == 1;
  }
  /// What is left in the input for the next reader.
  std::string left() const {
    std::string out;
    char buffer[256];
    pollfd ready{slave, POLLIN, 0};
    while (poll(&ready, 1, 20) == 1) {
      const ssize_t n = read(slave, buffer, sizeof buffer);
      if (n <= 0) break;
      out.append(buffer, size_t(n));
    }
    return out;
  }
  int master = -1, slave = -1;
};

TerminalKeyboard keyboardOn(int fd) {
  return TerminalKeyboard(
      {fd, std::chrono::milliseconds(kEscapeTimeoutMs)}, [] { return true; }, nullptr);
}

TEST(TerminalKeyboard, TakesOneKeyAndLeavesWhatFollowsIt) {
  struct Case {
    const char* name;
    std::string typed;
    std::string key;
  };
  const Case cases[] = {
      {"letter", "xecho typed\r", "x"},
      {"cursor key", "\x1b[Aecho typed\r", std::string("\0\x48", 2)},
      {"function key with Ctrl", "\x1b[15;5~echo typed\r", std::string("\0\x62", 2)},
      {"keypad in application mode", "\x1bOMecho typed\r", "\r"},
      {"two-byte character",
       "\xC3\xA9"
       "echo typed\r",
       "\x82"},
      {"three-byte character",
       "\xE2\x95\x94"
       "echo typed\r",
       "\xC9"},
      {"a focus report before the key", "\x1b[Ixecho typed\r", "x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pty pty;
    ASSERT_GE(pty.slave, 0);
    TerminalKeyboard keyboard = keyboardOn(pty.slave);
    ASSERT_TRUE(keyboard.fromTerminal());
    ASSERT_TRUE(pty.type(c.typed));
    EXPECT_TRUE(keyboard.waitForKey());
    EXPECT_EQ(keyboard.pollKey(), c.key);
    EXPECT_EQ(pty.left(), "echo typed\r");
  }
}

TEST(TerminalKeyboard, PollingReadsOneKeyAtATime) {
  Pty pty;
  ASSERT_GE(pty.slave, 0);
  TerminalKeyboard keyboard = keyboardOn(pty.slave);
  EXPECT_EQ(keyboard.pollKey(), "") << "no key waiting: no wait either";
  ASSERT_TRUE(pty.type("ab\x1b[Bc"));
  EXPECT_EQ(keyboard.pollKey(), "a");
  EXPECT_EQ(pty.left(), "b\x1b[Bc");
}

TEST(TerminalKeyboard, ALoneEscapeIsAKeyOnceItsTimeIsUpAndTakesNothingTypedLater) {
  Pty pty;
  ASSERT_GE(pty.slave, 0);
  TerminalKeyboard keyboard = keyboardOn(pty.slave);
  ASSERT_TRUE(pty.type("\x1b"));
  EXPECT_EQ(keyboard.pollKey(), "") << "held: a sequence may follow";
  std::this_thread::sleep_for(std::chrono::milliseconds(2 * kEscapeTimeoutMs));
  // Typed after the timeout: no part of the Esc's key.
  ASSERT_TRUE(pty.type("[Aecho"));
  EXPECT_EQ(keyboard.pollKey(), "\x1b");
  EXPECT_EQ(pty.left(), "[Aecho");
}

TEST(TerminalKeyboard, FromAStreamEachByteIsReadWithItsKey) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  {
    TerminalKeyboard keyboard = keyboardOn(fds[0]);
    EXPECT_FALSE(keyboard.fromTerminal());
    ASSERT_EQ(write(fds[1], "y\nrest", 6), 6);
    EXPECT_TRUE(keyboard.waitForKey());
    EXPECT_EQ(keyboard.pollKey(), "y");
    EXPECT_EQ(keyboard.pollKey(), "\r");
  }
  close(fds[1]);
  char rest[16] = {};
  EXPECT_EQ(read(fds[0], rest, sizeof rest), 4);
  EXPECT_STREQ(rest, "rest");
  close(fds[0]);
}

}  // namespace
}  // namespace spt::host
