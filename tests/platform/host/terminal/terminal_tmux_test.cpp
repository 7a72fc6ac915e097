// The display and keyboard against a real terminal: the demo driver runs inside tmux (a private
// server per test), the screen is read back with capture-pane and compared with the video
// memory, keys are sent with send-keys. Waiting here is real: a terminal has no simulated clock.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "platform/video_memory.h"
#include "support/shell.h"
#include "support/shows_screen.h"
#include "support/tmux.h"
#include "vt/vt_screen.h"

namespace spt::host {
namespace {

using namespace std::chrono_literals;
using test::eventually;
using test::quote;
using test::readFile;
using tools::VtScreen;

// What the demo shows: every glyph and attribute.
VideoMemory::Screen demoScreen() {
  VideoMemory::Screen screen;
  for (int i = 0; i < VideoMemory::kCells; ++i)
    screen[i] = {uint8_t(i & 0xFF), uint8_t((i * 7 + i / 256) & 0xFF)};
  return screen;
}

// The screen moved up by some rows, as a terminal scrolls it.
VideoMemory::Screen scrolled(const VideoMemory::Screen& screen, int rows) {
  VideoMemory::Screen moved;
  for (int i = 0; i + rows * VideoMemory::kColumns < VideoMemory::kCells; ++i)
    moved[i] = screen[i + rows * VideoMemory::kColumns];
  return moved;
}

// The demo in a private tmux server, under the shell that records the terminal's modes and the
// demo's status; the demo logs its pid and the keys it reads to a file.
class DemoTmux : public test::Tmux {
 public:
  /// Starts the demo in a rows x columns pane; env: assignments for it ("COLORTERM=truecolor").
  /// job: in a process group of its own, in the terminal's foreground, as a job of a shell.
  bool start(int rows, int columns, const std::string& env, bool job = false) {
    // The shell's own note of an end by signal ("Terminated") goes nowhere, not on the screen.
    const std::string command = "{ env -u COLORTERM -u NO_COLOR " + env + " " +
                                quote(SPT_TERMINAL_DEMO) + " " + quote(dir().path("keys")) +
                                (job ? " job" : "") + "; } 2>/dev/null";
    if (!Tmux::start(rows, columns, command)) return false;
    return eventually([&] { return pid() > 0; });
  }

  bool shows(const VideoMemory::Screen& screen, bool colours, int rows = 0) const {
    return test::showsScreen(capture(), screen, colours, rows ? rows : height(), width());
  }

  std::vector<std::string> keyLines() const {
    std::vector<std::string> keys;
    std::istringstream lines(file("keys"));
    std::string line;
    while (std::getline(lines, line))
      if (line.starts_with("key")) keys.push_back(line);
    return keys;
  }
  int pid() const {
    const std::string log = file("keys");
    return log.starts_with("pid ") ? std::atoi(log.c_str() + 4) : 0;
  }
};

class TerminalTmux : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::installed("tmux")) GTEST_SKIP() << "tmux is not installed";
  }
};

struct Shape {
  const char* name;
  int rows, columns;
  const char* env;
  bool colours;
};
// Shown in the test's name and in its failures.
void PrintTo(const Shape& shape, std::ostream* os) {
  *os << shape.name;
}
class TerminalTmuxShapes : public TerminalTmux, public ::testing::WithParamInterface<Shape> {};

TEST_P(TerminalTmuxShapes, ShowsEveryGlyphAndAttribute) {
  const Shape shape = GetParam();
  DemoTmux tmux;
  ASSERT_TRUE(tmux.start(shape.rows, shape.columns, shape.env));
  VideoMemory::Screen screen = demoScreen();
  ASSERT_TRUE(eventually([&] { return tmux.shows(screen, shape.colours); }))
      << test::showsScreen(tmux.capture(), screen, shape.colours, shape.rows, shape.columns)
             .message();
  EXPECT_EQ(tmux.file("keys").find(" colour 1") != std::string::npos, shape.colours)
      << "the terminal must report whether it shows colour";
  // The demo's cursor is at row 12, column 40.
  const bool cursorFits = shape.rows >= 12 && shape.columns >= 40;
  EXPECT_EQ(tmux.display("#{cursor_flag}"), cursorFits ? "1" : "0");
  if (cursorFits) {
    EXPECT_EQ(tmux.display("#{cursor_y},#{cursor_x}"), "11,39");
  }
  // A banner step: row 25 rotated by one cell.
  tmux.sendKeys("r");
  const int first = VideoMemory::indexOf(25, 1);
  const VideoMemory::Cell wrap = screen[first];
  for (int i = first; i < VideoMemory::kCells - 1; ++i)
    screen[i] = screen[i + 1];
  screen[VideoMemory::kCells - 1] = wrap;
  EXPECT_TRUE(eventually([&] { return tmux.shows(screen, shape.colours); }));
  tmux.sendKeys("x");
  EXPECT_EQ(tmux.status(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, TerminalTmuxShapes,
    ::testing::Values(Shape{"Sixteen80x25", 25, 80, "", true},
                      Shape{"Sixteen80x24", 24, 80, "", true},
                      Shape{"TrueColour80x25", 25, 80, "COLORTERM=truecolor", true},
                      Shape{"TrueColour80x24", 24, 80, "COLORTERM=24bit", true},
                      Shape{"NoColor", 25, 80, "NO_COLOR=1", false},
                      Shape{"MonochromeTerm", 25, 80, "TERM=vt220", false},
                      Shape{"Small40x10", 10, 40, "", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TerminalTmux, KeysArriveAsPollKeySays) {
  DemoTmux tmux;
  ASSERT_TRUE(tmux.start(25, 80, ""));
  const std::vector<std::pair<std::string, std::string>> keys = {
      {"Up", "00 48"},    {"Down", "00 50"},     {"Left", "00 4B"},
      {"Right", "00 4D"}, {"Home", "00 47"},     {"End", "00 4F"},
      {"IC", "00 52"},    {"DC", "00 53"},       {"PPage", "00 49"},
      {"NPage", "00 51"}, {"F1", "00 3B"},       {"F2", "00 3C"},
      {"F3", "00 3D"},    {"F4", "00 3E"},       {"F5", "00 3F"},
      {"F6", "00 40"},    {"F7", "00 41"},       {"F8", "00 42"},
      {"F9", "00 43"},    {"F10", "00 44"},      {"F11", "00 85"},
      {"F12", "00 86"},   {"C-Left", "00 73"},   {"a", "61"},
      {"Z", "5A"},        {"C-a", "01"},         {"Enter", "0D"},
      {"BSpace", "08"},   {"Tab", "09"},         {"BTab", "00 0F"},
      {"C-s", "13"},      {"-l \xC3\xA9", "82"}, {"-l \xE2\x95\x94", "C9"},
  };
  std::vector<std::string> expected;
  for (const auto& [name, code] : keys) {
    tmux.sendKeys(name);
    expected.push_back("key " + code);
  }
  ASSERT_TRUE(eventually([&] { return tmux.keyLines().size() >= expected.size(); }));
  EXPECT_EQ(tmux.keyLines(), expected);
  // A lone Escape arrives by itself once the escape timeout has passed.
  tmux.sendKeys("Escape");
  expected.push_back("key 1B");
  ASSERT_TRUE(eventually([&] { return tmux.keyLines().size() >= expected.size(); }));
  EXPECT_EQ(tmux.keyLines(), expected);
  tmux.sendKeys("x");
  EXPECT_EQ(tmux.status(), 0);
}

TEST_F(TerminalTmux, EndLeavesTheScreenAndGivesTheTerminalBack) {
  DemoTmux tmux;
  ASSERT_TRUE(tmux.start(25, 80, "COLORTERM=truecolor"));
  const VideoMemory::Screen screen = demoScreen();
  ASSERT_TRUE(eventually([&] { return tmux.shows(screen, true); }));
  tmux.sendKeys("x");
  ASSERT_EQ(tmux.status(), 0);
  EXPECT_EQ(tmux.file("keys").substr(tmux.file("keys").size() - 7), "closed\n");
  // The last row was erased and the shell's text starts there: the 24 rows above it stay as
  // drawn, and only the shell's line wrapping past the bottom moved them up.
  EXPECT_TRUE(test::showsScreen(tmux.capture(), scrolled(screen, 1), true, 23, 80));
  EXPECT_EQ(tmux.display("#{history_size}"), "1");
  expectTerminalGivenBack(tmux);
}

struct Ending {
  const char* name;
  const char* how;  // a key for send-keys, or a signal name for kill
  bool key;
  int status;
};
// Shown in the test's name and in its failures.
void PrintTo(const Ending& ending, std::ostream* os) {
  *os << ending.name;
}
class TerminalTmuxSignals : public TerminalTmux, public ::testing::WithParamInterface<Ending> {};

TEST_P(TerminalTmuxSignals, EndTheProgramAtOnceWithTheTerminalRestored) {
  const Ending ending = GetParam();
  DemoTmux tmux;
  ASSERT_TRUE(tmux.start(25, 80, ""));
  const VideoMemory::Screen screen = demoScreen();
  ASSERT_TRUE(eventually([&] { return tmux.shows(screen, true); }));
  if (ending.key) {
    tmux.sendKeys(ending.how);
  } else {
    test::shell(std::string("kill -") + ending.how + " " + std::to_string(tmux.pid()));
  }
  EXPECT_EQ(tmux.status(), ending.status);
  EXPECT_EQ(tmux.file("keys").find("closed"), std::string::npos) << "it must end at once";
  // The line below the screen took the shell's text, and the wrap scrolled once more.
  EXPECT_TRUE(test::showsScreen(tmux.capture(), scrolled(screen, 2), true, 23, 80));
  expectTerminalGivenBack(tmux);
}

INSTANTIATE_TEST_SUITE_P(Endings, TerminalTmuxSignals,
                         ::testing::Values(Ending{"CtrlC", "C-c", true, 130},
                                           Ending{"Term", "TERM", false, 143},
                                           Ending{"Hangup", "HUP", false, 129},
                                           Ending{"CtrlBackslash", "C-\\\\", true, 131}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TerminalTmux, ResizeRepaints) {
  DemoTmux tmux;
  ASSERT_TRUE(tmux.start(25, 80, ""));
  const VideoMemory::Screen screen = demoScreen();
  ASSERT_TRUE(eventually([&] { return tmux.shows(screen, true); }));
  tmux.resize(20, 60);
  EXPECT_TRUE(eventually([&] { return tmux.shows(screen, true); }));
  tmux.resize(25, 80);
  EXPECT_TRUE(eventually([&] { return tmux.shows(screen, true); }))
      << test::showsScreen(tmux.capture(), screen, true, 25, 80).message();
  tmux.sendKeys("x");
  EXPECT_EQ(tmux.status(), 0);
}

TEST_F(TerminalTmux, CtrlZStopsWithTheTerminalRestoredAndResumeRepaints) {
  DemoTmux tmux;
  ASSERT_TRUE(tmux.start(25, 80, "", true));
  const VideoMemory::Screen screen = demoScreen();
  ASSERT_TRUE(eventually([&] { return tmux.shows(screen, true); }));
  const std::string pid = std::to_string(tmux.pid());
  const std::string programModes = tmux.paneModes();
  EXPECT_NE(programModes, tmux.file("before"));
  tmux.sendKeys("C-z");
  ASSERT_TRUE(eventually([&] {
    const std::string stat = readFile("/proc/" + pid + "/stat");
    const size_t end = stat.rfind(')');
    return end != std::string::npos && stat.size() > end + 2 && stat[end + 2] == 'T';
  })) << "not stopped";
  EXPECT_EQ(tmux.paneModes(), tmux.file("before")) << "modes not given back while stopped";
  EXPECT_EQ(tmux.display("#{cursor_flag}"), "1");
  // Something else uses the terminal meanwhile.
  ASSERT_TRUE(tmux.writeToPane("\x1b[0m\x1b[H\x1b[2Jsomething else"));
  ASSERT_TRUE(eventually([&] { return tmux.capture().at(1, 1).glyph == U's'; }));
  test::shell("kill -CONT " + pid);
  EXPECT_TRUE(eventually([&] { return tmux.shows(screen, true); })) << "no repaint on resume";
  EXPECT_EQ(tmux.paneModes(), programModes);
  tmux.sendKeys("x");
  EXPECT_EQ(tmux.status(), 0);
}

}  // namespace
}  // namespace spt::host
