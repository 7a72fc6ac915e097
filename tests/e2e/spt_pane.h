// Helpers of the end-to-end fault tests: the built spt in a tmux pane (its pid and standard error
// kept), an interactive bash in one, the exit status a drive's free space gives, the screen with
// the clock's cells blanked, and the checks for text that a pipe or file receives.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "support/tmux.h"

namespace spt::test {

/// A run that hangs is stopped by this prefix of its command (status 137).
inline constexpr std::string_view kHangGuard = "timeout -s KILL 60 ";

/// A simulated PC with one drive C of 123,456 bytes free (exit status 123) on a fixed date, so
/// that a screen can be compared with another run's.
inline constexpr std::string_view kFixedPc =
    "[machine]\ndate = 1989-03-07\ntime = 10:00:00\n"
    "[drive C]\nlabel = FAULTS\nsector = 1\ncluster = 1\ntotal = 200000\navailable = 123456\n";
inline constexpr int kFixedPcStatus = 123;

/// The not-ready message for a drive letter ("" while no drive is chosen).
std::string notReady(std::string_view letter);

class SptPane : public Tmux {
 public:
  /// Runs spt from workDir in a rows x columns pane: env holds assignments, redirections are
  /// added to spt's own command ("<&-", "| cat > out").
  bool run(int rows, int columns, const std::string& workDir, const std::string& env,
           const std::string& arguments, const std::string& redirections = "");

  /// spt starts with SIGHUP ignored, as under nohup.
  void ignoreHangups() { hangupsIgnored_ = true; }

  /// spt's exit status once it has ended; -1 when it did not end in time.
  int status(std::chrono::milliseconds limit = std::chrono::seconds(30)) const;
  /// spt's process id, once it has started; 0 when it never did.
  int pid() const;
  /// Sends the signal (a name: "TERM") to spt.
  void signal(const std::string& name) const;
  /// The processes this run started that are still there (spt and its helper processes,
  /// which are recognised by a variable of their environment); zombies do not count.
  std::vector<int> leftovers() const;
  /// Whether spt's process has ended (exited, or a zombie that nobody reaps), for when the
  /// shell that would record its status is gone.
  bool gone() const;
  std::string standardError() const { return file("stderr"); }

 private:
  bool hangupsIgnored_ = false;
};

/// An interactive bash in a tmux pane, as a user has it: job control on, the prompt "$ ", no
/// start-up files, its home the given directory.
class BashPane : public Tmux {
 public:
  /// Starts it in a rows x columns pane and waits for its first prompt.
  bool start(int rows, int columns, const std::string& home);
  /// Types the line, then Enter.
  void type(const std::string& line) const;
};

/// The exit status a drive on the file system of path gives now: its free bytes / 1000, kept
/// within 1 to 255; -1 when the file system cannot be asked.
int statusOfFreeSpace(const std::string& path);

/// Whether status is the one the file system of path gives, allowing for a change of its free
/// space while spt ran (before: statusOfFreeSpace when spt started).
::testing::AssertionResult isStatusOfFreeSpace(int status, const std::string& path, int before);

/// The rows with the clock's ten cells (row 3, columns 42-51) blanked and trailing blanks removed.
std::vector<std::string> withoutClock(std::vector<std::string> rows);

/// count characters of a row of UTF-8 glyphs from its column (1-based), or fewer where it ends.
std::string cells(const std::string& row, int column, int count);

/// Splits text into its lines (each ended by a line feed; a last unended piece counts too).
std::vector<std::string> linesOf(const std::string& text);

/// What spt writes to a pipe or file: 25 lines of well-formed UTF-8, none over 80 characters or
/// with trailing blanks, and no byte below 32 but the line feeds (so no escape sequence at all).
::testing::AssertionResult isPlainScreen(const std::string& text);

}  // namespace spt::test
