// A private tmux server for tests that need a real terminal: its own socket and directory, one
// pane that runs a command under a small shell recording the terminal's modes and the command's
// status, and the pane read back as text or as a terminal model. Killed when the test ends.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "support/temp_tree.h"
#include "vt/vt_screen.h"

namespace spt::test {

class Tmux {
 public:
  Tmux();
  ~Tmux();
  Tmux(const Tmux&) = delete;
  Tmux& operator=(const Tmux&) = delete;

  /// The server's own directory; the pane's shell writes its records here.
  const TempTree& dir() const { return dir_; }
  /// The contents of a file in dir(), "" when there is none.
  std::string file(const std::string& name) const;

  /// Runs the shell command in a rows x columns pane. Around it: "before" and "after" take the
  /// terminal's modes (stty -g), "status" the command's status; then, with probe, the shell
  /// prints an 86-character line that shows how the terminal was left (expectTerminalGivenBack)
  /// and sleeps. The shell itself ignores Ctrl-C, Ctrl-\ and Ctrl-Z meant for the command.
  bool start(int rows, int columns, const std::string& command, bool probe = true);

  /// The command's status once the shell has recorded it; -1 when it did not end in time.
  int status(std::chrono::milliseconds limit = std::chrono::seconds(20)) const;
  bool ended() const { return !file("after").empty(); }

  /// The pane's rows as text, one string a row, trailing blanks removed.
  std::vector<std::string> rows() const;
  /// The first rows of the pane's text counted from the top of its history: what a command drew
  /// from the top of the fresh pane, however far the shell's lines have scrolled it up since.
  std::vector<std::string> firstRows() const { return firstRows(rows_); }
  /// The first count lines of the history and the pane (empty ones past the end).
  std::vector<std::string> firstRows(int count) const;
  /// Whether some row of the pane holds the text.
  bool shows(std::string_view text) const;
  /// The pane, colours included, as a terminal model.
  tools::VtScreen capture() const;
  /// A tmux format of the pane ("#{cursor_flag}", "#{history_size}").
  std::string display(const std::string& format) const;
  /// The modes of the pane's terminal now (stty -g).
  std::string paneModes() const;
  /// Writes the bytes to the pane's terminal, as another program there would.
  bool writeToPane(const std::string& bytes) const;

  void sendKeys(const std::string& keys) const;
  void resize(int rows, int columns);
  int height() const { return rows_; }
  int width() const { return columns_; }

  /// The tmux command line for this server with the arguments.
  std::string tmux(const std::string& args) const;

 private:
  TempTree dir_;
  std::string socket_;
  int rows_ = 25, columns_ = 80;
};

/// After the command has ended (started with probe): the modes are what they were, the cursor
/// is visible, and the shell's line is in the terminal's own colours and wraps (autowrap on).
void expectTerminalGivenBack(const Tmux& tmux);

}  // namespace spt::test
