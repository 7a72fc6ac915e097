// The command line: the program's arguments turned into the DOS-style command tail, the Linux
// options (--help, -h, --version), and the tail as the program reads it. Pure text work.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace spt {

struct CommandLine {
  /// --version: print the title and version, draw nothing.
  bool showVersion = false;
  /// The arguments joined with single blanks; "/H" for --help or -h.
  std::string tail;
};

/// Reads the arguments after the program's name. --version anywhere wins; otherwise --help or -h
/// anywhere asks for the help screen; otherwise the arguments are the tail.
CommandLine parseArguments(std::span<const std::string_view> arguments);

/// The tail as the program sees it: up to the first carriage return or NUL, without its leading
/// blanks, a-z upper-cased. Trailing blanks stay; only the first two characters are looked at.
std::string programTail(std::string_view rawTail);

}  // namespace spt
