// Running commands for tests that drive real programs: a shell command's status and output, shell
// quoting, whole files, a deadline-bound wait, and the command line that runs the built spt with
// a clean environment. Waiting here is real time; use it only where no simulated clock can stand
// in.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

namespace spt::test {

struct ShellResult {
  int status = -1;     ///< the exit status, or -1 when the command did not exit normally
  std::string output;  ///< standard output and standard error together
};

/// Runs the command with /bin/sh and collects what it prints.
ShellResult shell(const std::string& command);

/// The text as one shell word.
std::string quote(std::string_view text);

/// The whole file, or "" when it cannot be read.
std::string readFile(const std::string& path);

/// Polls the condition until it holds or the limit has passed; whether it held at last.
bool eventually(const std::function<bool()>& condition,
                std::chrono::milliseconds limit = std::chrono::seconds(20));

/// Whether a program of that name is on the PATH.
bool installed(const std::string& program);

/// The shell words that run the built spt with the arguments, with none of its variables from
/// the test's own environment and in a UTF-8 locale: env holds the assignments for this run
/// ("SPACETAB_DRIVES=...", "LC_ALL=C").
std::string sptCommand(const std::string& env, const std::string& arguments);

}  // namespace spt::test
