// The command line's two readings: arguments to a tail, and the tail as the program reads it.
#include "driver/command_line.h"

#include "platform/cp437.h"

namespace spt {

CommandLine parseArguments(std::span<const std::string_view> arguments) {
  CommandLine line;
  bool help = false;
  for (const std::string_view argument : arguments) {
    if (argument == "--version") line.showVersion = true;
    if (argument == "--help" || argument == "-h") help = true;
  }
  if (help) {
    line.tail = "/H";
    return line;
  }
  for (size_t i = 0; i < arguments.size(); ++i) {
    if (i > 0) line.tail += ' ';
    line.tail += arguments[i];
  }
  return line;
}

std::string programTail(std::string_view rawTail) {
  const size_t end = rawTail.find_first_of(std::string_view("\r\0", 2));
  std::string_view tail = rawTail.substr(0, end);
  const size_t first = tail.find_first_not_of(' ');
  tail = first == std::string_view::npos ? std::string_view() : tail.substr(first);
  return cp437::asciiUpper(tail);
}

}  // namespace spt
