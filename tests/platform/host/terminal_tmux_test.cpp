// The display and keyboard against a real terminal: the demo driver runs inside tmux (a private
// server per test), the screen is read back with capture-pane and compared with the video
// memory, keys are sent with send-keys. Waiting here is real: a terminal has no simulated clock.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/video_memory.h"
#include "vt_screen.h"

namespace spt::host {
namespace {

using namespace std::chrono_literals;
using test::VtScreen;

struct Result {
  int status = -1;
  std::string output;
};

Result run(const std::string& command) {
  Result result;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return result;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
    result.output.append(buffer, n);
  const int status = pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

std::string quote(std::string_view text) {
  std::string quoted = "'";
  for (char c : text)
    quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool eventually(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(20ms);
  }
  return condition();
}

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

// A private tmux server running the demo under a small shell that records the terminal's modes
// before and after, the demo's status, and then prints text to show how the terminal was left.
class Tmux {
 public:
  Tmux() {
    static std::atomic<int> counter{0};
    char dir[] = "/tmp/spt-tmux-XXXXXX";
    if (mkdtemp(dir) == nullptr) std::abort();
    dir_ = dir;
    socket_ = "spt-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
    std::ofstream(dir_ + "/tmux.conf") << "set -g status off\n"
                                          "set -g default-shell /bin/sh\n"
                                          "set -g default-terminal tmux-256color\n";
  }
  ~Tmux() {
    run(tmux("kill-server"));
    run("rm -rf " + quote(dir_));
  }

  std::string tmux(const std::string& args) const {
    return "env -u TMUX LC_ALL=C.UTF-8 TMUX_TMPDIR=" + quote(dir_) + " tmux -u -L " + socket_ +
           " -f " + quote(dir_ + "/tmux.conf") + " " + args;
  }

  /// Starts the demo in a rows x columns pane; env: assignments for it ("COLORTERM=truecolor").
  bool start(int rows, int columns, const std::string& env) {
    const std::string d = quote(dir_);
    const std::string shell =
        "trap : INT QUIT TSTP; stty -g > " + d + "/before; env -u COLORTERM -u NO_COLOR " + env +
        " " + SPT_TERMINAL_DEMO + " " + d + "/keys; echo $? > " + d + "/status; stty -g > " + d +
        "/after; printf X" + std::string(85, 'Y') + "; exec sleep 600";
    rows_ = rows;
    columns_ = columns;
    if (run(tmux("new-session -d -x " + std::to_string(columns) + " -y " + std::to_string(rows) +
                 " -s t " + quote(shell)))
            .status != 0)
      return false;
    return eventually([&] { return pid() > 0; });
  }

  VtScreen capture() const {
    VtScreen vt(rows_, columns_);
    const std::string text = run(tmux("capture-pane -t t -e -p -N")).output;
    std::istringstream lines(text);
    std::string line;
    for (int row = 1; row <= rows_ && std::getline(lines, line); ++row) {
      vt.feed("\x1b[" + std::to_string(row) + "H");  // the pen runs on from the line above
      vt.feed(line);
    }
    return vt;
  }

  bool shows(const VideoMemory::Screen& screen, bool colours, int rows = 0) const {
    return test::showsScreen(capture(), screen, colours, rows ? rows : rows_, columns_);
  }

  std::string display(const std::string& format) const {
    std::string out = run(tmux("display-message -p -t t " + quote(format))).output;
    while (!out.empty() && out.back() == '\n')
      out.pop_back();
    return out;
  }

  void sendKeys(const std::string& keys) const { run(tmux("send-keys -t t " + keys)); }
  void resize(int rows, int columns) {
    rows_ = rows;
    columns_ = columns;
    run(tmux("resize-window -t t -x " + std::to_string(columns) + " -y " + std::to_string(rows)));
  }

  std::vector<std::string> keyLines() const {
    std::vector<std::string> keys;
    std::istringstream lines(readFile(dir_ + "/keys"));
    std::string line;
    while (std::getline(lines, line))
      if (line.starts_with("key")) keys.push_back(line);
    return keys;
  }
  int pid() const {
    const std::string log = readFile(dir_ + "/keys");
    return log.starts_with("pid ") ? std::atoi(log.c_str() + 4) : 0;
  }
  std::string file(const std::string& name) const { return readFile(dir_ + "/" + name); }
  /// The demo's exit status once the shell has recorded it.
  int status() const {
    if (!eventually([&] { return !file("after").empty(); })) return -1;
    return std::atoi(file("status").c_str());
  }
  std::string paneModes() const { return run("stty -g < " + display("#{pane_tty}")).output; }

  int rows() const { return rows_; }

 private:
  std::string dir_;
  std::string socket_;
  int rows_ = 25, columns_ = 80;
};

class TerminalTmux : public ::testing::Test {
 protected:
  void SetUp() override {
    if (run("command -v tmux >/dev/null").status != 0) GTEST_SKIP() << "tmux is not installed";
  }
};

// After the demo has ended: the text the shell printed has the terminal's own colours, autowrap
// is on again, the cursor is visible and the modes are what they were.
void expectTerminalGivenBack(const Tmux& tmux) {
  EXPECT_EQ(tmux.file("before"), tmux.file("after")) << "terminal modes not restored";
  EXPECT_EQ(tmux.display("#{cursor_flag}"), "1") << "cursor hidden";
  const VtScreen vt = tmux.capture();
  const int row = tmux.rows() - 1;  // "X", 79 "Y"s, and 6 wrapped onto the last row
  EXPECT_EQ(vt.at(row, 1).glyph, U'X');
  EXPECT_EQ(vt.at(row, 1).foreground, test::kDefault) << "colours not reset";
  EXPECT_EQ(vt.at(row, 1).background, test::kDefault) << "colours not reset";
  EXPECT_FALSE(vt.at(row, 1).blink);
  EXPECT_EQ(vt.at(row + 1, 6).glyph, U'Y') << "autowrap not back on";
}

struct Shape {
  const char* name;
  int rows, columns;
  const char* env;
  bool colours;
};
class TerminalTmuxShapes : public TerminalTmux, public ::testing::WithParamInterface<Shape> {};

TEST_P(TerminalTmuxShapes, ShowsEveryGlyphAndAttribute) {
  const Shape shape = GetParam();
  Tmux tmux;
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
  Tmux tmux;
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
  Tmux tmux;
  ASSERT_TRUE(tmux.start(25, 80, "COLORTERM=truecolor"));
  const VideoMemory::Screen screen = demoScreen();
  ASSERT_TRUE(eventually([&] { return tmux.shows(screen, true); }));
  tmux.sendKeys("x");
  ASSERT_EQ(tmux.status(), 0);
  EXPECT_EQ(tmux.file("keys").substr(tmux.file("keys").size() - 7), "closed\n");
  // The cursor stood at row 24, column 1: the shell's text starts there; above it the screen
  // stays as drawn.
  EXPECT_TRUE(test::showsScreen(tmux.capture(), screen, true, 23, 80));
  expectTerminalGivenBack(tmux);
}

struct Ending {
  const char* name;
  const char* how;  // a key for send-keys, or a signal name for kill
  bool key;
  int status;
};
class TerminalTmuxSignals : public TerminalTmux, public ::testing::WithParamInterface<Ending> {};

TEST_P(TerminalTmuxSignals, EndTheProgramAtOnceWithTheTerminalRestored) {
  const Ending ending = GetParam();
  Tmux tmux;
  ASSERT_TRUE(tmux.start(25, 80, ""));
  const VideoMemory::Screen screen = demoScreen();
  ASSERT_TRUE(eventually([&] { return tmux.shows(screen, true); }));
  if (ending.key) {
    tmux.sendKeys(ending.how);
  } else {
    run(std::string("kill -") + ending.how + " " + std::to_string(tmux.pid()));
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
  Tmux tmux;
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
  Tmux tmux;
  ASSERT_TRUE(tmux.start(25, 80, ""));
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
  {
    const int tty = open(tmux.display("#{pane_tty}").c_str(), O_WRONLY | O_NOCTTY);
    ASSERT_GE(tty, 0);
    const std::string_view other = "\x1b[0m\x1b[H\x1b[2Jsomething else";
    EXPECT_EQ(write(tty, other.data(), other.size()), ssize_t(other.size()));
    close(tty);
  }
  ASSERT_TRUE(eventually([&] { return tmux.capture().at(1, 1).glyph == U's'; }));
  run("kill -CONT " + pid);
  EXPECT_TRUE(eventually([&] { return tmux.shows(screen, true); })) << "no repaint on resume";
  EXPECT_EQ(tmux.paneModes(), programModes);
  tmux.sendKeys("x");
  EXPECT_EQ(tmux.status(), 0);
}

}  // namespace
}  // namespace spt::host
