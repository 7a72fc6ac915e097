// The command line's readings: options and arguments, and the tail as the program reads it.
#include "driver/command_line.h"

#include <getopt.h>

#include <algorithm>
#include <vector>

#include "platform/cp437.h"
#include "platform/text.h"

namespace spt {
namespace {

enum Option : int { kHelp = 'h', kVersion = 256, kList, kJson };

constexpr option kOptions[] = {
    {"help", no_argument, nullptr, kHelp},
    {"version", no_argument, nullptr, kVersion},
    {"list", no_argument, nullptr, kList},
    {"json", no_argument, nullptr, kJson},
    {nullptr, 0, nullptr, 0},
};

std::string badUsage(std::string_view what) {
  return "spt: " + escapeControls(what) + " (see spt --help)";
}

bool isHelpForm(std::string_view argument) {
  return argument == "/H" || argument == "/h" || argument == "/?";
}

// How the argument reads: the help forms, a name that must name something, or one that may be
// a drive instead.
Reading readingOf(std::string_view argument, bool screen) {
  const std::string_view name = argumentName(argument);
  if (name.empty()) return Reading::kNone;
  if (screen && isHelpForm(name)) return Reading::kHelp;
  const bool pathShaped =
      (name.find('/') != std::string_view::npos && name.size() > 2) || name.starts_with('.');
  if (!pathShaped) return Reading::kPathOrDrive;
  // /Hxyz that names nothing is the help screen, as DOS read its first two characters.
  const bool helpTail = name.starts_with("/H") || name.starts_with("/h") || name.starts_with("/?");
  return screen && helpTail ? Reading::kPathOrDrive : Reading::kPath;
}

// The message for what getopt_long refused: a short option by its letter, a long one as typed.
std::string unknownOption(const std::string& word, int shortOption) {
  if (!word.starts_with("--")) return std::string("unknown option: -") + char(shortOption);
  const std::string name = word.substr(2, word.find('=') - 2);
  for (const option& known : kOptions)
    if (known.name != nullptr && name == known.name) return "option takes no value: " + word;
  return "unknown option: " + word.substr(0, word.find('='));
}

}  // namespace

CommandLine parseArguments(std::span<const std::string_view> arguments) {
  // getopt_long wants a C argument vector it may reorder: copies, so the caller's stay as given.
  std::vector<std::string> words{"spt"};
  for (const std::string_view argument : arguments)
    words.emplace_back(argument);
  std::vector<char*> argv;
  for (std::string& word : words)
    argv.push_back(word.data());
  argv.push_back(nullptr);

  CommandLine line;
  bool help = false, version = false, list = false, json = false;
  std::string error;
  opterr = 0;  // the messages are ours, escaped
  optind = 0;  // a fresh scan, also on a second call
  const int argc = int(argv.size() - 1);
  for (;;) {
    const int option = getopt_long(argc, argv.data(), ":h", kOptions, nullptr);
    if (option == -1) break;
    const std::string word = argv[size_t(optind - 1)] ? argv[size_t(optind - 1)] : "";
    switch (option) {
      case kHelp:
        help = true;
        break;
      case kVersion:
        version = true;
        break;
      case kList:
        list = true;
        break;
      case kJson:
        json = true;
        break;
      case ':':
        if (error.empty()) error = badUsage("option needs a value: " + word);
        break;
      default:
        if (error.empty()) error = badUsage(unknownOption(word, optopt));
    }
  }
  const std::vector<std::string> rest(argv.begin() + optind, argv.end() - 1);
  // A lone "-" is no drive either, unless "--" made it an argument.
  const bool optionsEnded =
      std::find(arguments.begin(), arguments.end(), std::string_view("--")) != arguments.end();
  if (error.empty() && !rest.empty() && rest[0] == "-" && !optionsEnded)
    error = badUsage("unknown option: -");
  if (error.empty() && list && json) error = badUsage("--list and --json exclude each other");
  if (error.empty() && rest.size() > 1)
    error = badUsage("more than one drive or path: " + rest[0] + " " + rest[1]);
  if (!error.empty()) {
    line.action = Action::kBadUsage;
    line.error = std::move(error);
    return line;
  }
  if (version) {
    line.action = Action::kVersion;
  } else if (help) {
    line.action = Action::kUsage;
  } else if (list) {
    line.action = Action::kList;
  } else if (json) {
    line.action = Action::kJson;
  }
  if (!rest.empty()) {
    line.argument = rest[0];
    line.reading = readingOf(line.argument, line.action == Action::kScreen);
  }
  return line;
}

std::string usageText() {
  return R"(Usage: spt [D: | PATH | /H | /?]
       spt --list [D: | PATH]
       spt --json [D: | PATH]
       spt --help | --version

Shows an 80 x 25 disk-space report of one drive (or of the range that SPACETAB.CTL gives) and
exits with a status worked out from the drive's free space.

  spt            the current drive (the one holding the working directory)
  spt D:         drive D: alone; only the first two characters count, case does not matter
  spt PATH       the drive of the file system that holds PATH (a file or a directory)
  spt /H, /?     the DOS help screen, then the current drive

Options:
  --list         a table of the drives: letter, directory, type, label, size, used, available,
                 use %; file systems without a letter are listed with "-"
  --json         the drives, the current drive and the machine facts as one JSON document
  -h, --help     this text
  --version      the title and version

Variables:
  SPACETAB          where the control file SPACETAB.CTL lies: SPACETAB='P=C:\home\me'
  SPACETAB_DRIVES   the directory of each drive letter: SPACETAB_DRIVES='C=/;D=/home'
                    (else the mount table: C: holds /, D: onward the other file systems)
  SPACETAB_MACHINE  a profile file of a simulated PC to report on instead of this machine
  NO_COLOR          set: no colours

Exit status: the last drive's free bytes / 1000, kept within 1..255, for a report; 0 for
--help, --version, --list and --json; 2 for a bad command line, a faulty SPACETAB_MACHINE
profile or nothing to list; 3 when the run stopped on an error; 128 + n on signal n.
When standard output is not a terminal (or TERM=dumb) nothing waits: the final screen is
written as text at once.

The manual: man spt (docs/spt.1 in the source tree).
)";
}

std::string programTail(std::string_view rawTail) {
  const size_t end = rawTail.find_first_of(std::string_view("\r\0", 2));
  std::string_view tail = rawTail.substr(0, end);
  const size_t first = tail.find_first_not_of(' ');
  tail = first == std::string_view::npos ? std::string_view() : tail.substr(first);
  return cp437::asciiUpper(tail);
}

std::string_view argumentName(std::string_view argument) {
  const size_t first = argument.find_first_not_of(' ');
  return first == std::string_view::npos ? std::string_view() : argument.substr(first);
}

char listedDriveLetter(std::string_view argument) {
  if (argument.empty()) return 0;
  if (argument.size() >= 2 && argument[1] != ':') return 0;
  if (argument.size() > 2 && argument[2] != '\\') return 0;
  const char letter = cp437::asciiUpper(argument[0]);
  return letter >= 'A' && letter <= 'Z' ? letter : 0;
}

}  // namespace spt
