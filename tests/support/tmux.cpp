// The private tmux server of the terminal tests. Everything goes through the tmux command line
// on a socket of its own (-L) under the test's own directory, so no user's server is touched.
#include "support/tmux.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <sstream>

#include "support/shell.h"

namespace spt::test {

Tmux::Tmux() {
  static std::atomic<int> counter{0};
  socket_ = "spt-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
  dir_.file("tmux.conf",
            "set -g status off\n"
            "set -g default-shell /bin/sh\n"
            "set -g default-terminal tmux-256color\n");
}

Tmux::~Tmux() {
  shell(tmux("kill-server"));
}

std::string Tmux::file(const std::string& name) const {
  return readFile(dir_.path(name));
}

std::string Tmux::tmux(const std::string& args) const {
  return "env -u TMUX LC_ALL=C.UTF-8 TMUX_TMPDIR=" + quote(dir_.root()) + " tmux -u -L " + socket_ +
         " -f " + quote(dir_.path("tmux.conf")) + " " + args;
}

bool Tmux::start(int rows, int columns, const std::string& command, bool probe) {
  const std::string d = quote(dir_.root());
  std::string wrapper = "trap : INT QUIT TSTP; stty -g > " + d + "/before; " + command +
                        "\necho $? > " + d + "/status; stty -g > " + d + "/after; ";
  // "X" and 85 "Y"s: one more row than the terminal's 80 columns, so the line shows the wrap.
  if (probe) wrapper += "printf X" + std::string(85, 'Y') + "; ";
  wrapper += "exec sleep 600";
  rows_ = rows;
  columns_ = columns;
  return shell(tmux("new-session -d -x " + std::to_string(columns) + " -y " + std::to_string(rows) +
                    " -s t " + quote(wrapper)))
             .status == 0;
}

int Tmux::status(std::chrono::milliseconds limit) const {
  if (!eventually([&] { return ended(); }, limit)) return -1;
  return std::atoi(file("status").c_str());
}

namespace {

// The first count lines of the captured text, trailing blanks removed.
std::vector<std::string> firstLines(const std::string& captured, int count) {
  std::vector<std::string> rows;
  std::istringstream lines(captured);
  for (std::string line; int(rows.size()) < count && std::getline(lines, line);)
    rows.push_back(line.substr(0, line.find_last_not_of(' ') + 1));
  rows.resize(size_t(count));
  return rows;
}

}  // namespace

std::vector<std::string> Tmux::rows() const {
  return firstLines(shell(tmux("capture-pane -t t -p")).output, rows_);
}

std::vector<std::string> Tmux::firstRows(int count) const {
  return firstLines(shell(tmux("capture-pane -t t -p -S -")).output, count);
}

bool Tmux::shows(std::string_view text) const {
  for (const std::string& row : rows())
    if (row.find(text) != std::string::npos) return true;
  return false;
}

tools::VtScreen Tmux::capture() const {
  tools::VtScreen vt(rows_, columns_);
  std::istringstream lines(shell(tmux("capture-pane -t t -e -p -N")).output);
  std::string line;
  for (int row = 1; row <= rows_ && std::getline(lines, line); ++row) {
    vt.feed("\x1b[" + std::to_string(row) + "H");  // the pen runs on from the line above
    vt.feed(line);
  }
  return vt;
}

std::string Tmux::display(const std::string& format) const {
  std::string out = shell(tmux("display-message -p -t t " + quote(format))).output;
  while (!out.empty() && out.back() == '\n')
    out.pop_back();
  return out;
}

std::string Tmux::paneModes() const {
  return shell("stty -g < " + display("#{pane_tty}")).output;
}

bool Tmux::writeToPane(const std::string& bytes) const {
  const int tty = open(display("#{pane_tty}").c_str(), O_WRONLY | O_NOCTTY);
  if (tty < 0) return false;
  const bool written = write(tty, bytes.data(), bytes.size()) == ssize_t(bytes.size());
  close(tty);
  return written;
}

void Tmux::sendKeys(const std::string& keys) const {
  shell(tmux("send-keys -t t " + keys));
}

void Tmux::resize(int rows, int columns) {
  rows_ = rows;
  columns_ = columns;
  shell(tmux("resize-window -t t -x " + std::to_string(columns) + " -y " + std::to_string(rows)));
}

void expectTerminalGivenBack(const Tmux& tmux) {
  EXPECT_EQ(tmux.file("before"), tmux.file("after")) << "terminal modes not restored";
  EXPECT_EQ(tmux.display("#{cursor_flag}"), "1") << "cursor hidden";
  const tools::VtScreen vt = tmux.capture();
  // "X" and 79 "Y"s on one row (the lowest that starts so), the other 6 wrapped onto the next,
  // wherever the command left the cursor.
  int row = tmux.height();
  while (row >= 1 && !(vt.at(row, 1).glyph == U'X' && vt.at(row, 2).glyph == U'Y'))
    --row;
  ASSERT_GE(row, 1) << "the shell's line is not on the screen";
  EXPECT_EQ(vt.at(row, 1).foreground, tools::kDefault) << "colours not reset";
  EXPECT_EQ(vt.at(row, 1).background, tools::kDefault) << "colours not reset";
  EXPECT_FALSE(vt.at(row, 1).blink);
  EXPECT_FALSE(vt.at(row, 1).bold);
  EXPECT_FALSE(vt.at(row, 1).reverse);
  EXPECT_TRUE(row < tmux.height() && vt.at(row + 1, 6).glyph == U'Y') << "autowrap not back on";
}

}  // namespace spt::test
