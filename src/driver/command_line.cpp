// The command line's readings: options and arguments, and the tail as the program reads it.
#include "driver/command_line.h"

#include <getopt.h>

#include <algorithm>
#include <charconv>
#include <optional>
#include <vector>

#include "driver/drive_listing.h"
#include "platform/cp437.h"
#include "platform/text.h"

namespace spt {
namespace {

enum Option : int {
  kHelp = 'h',
  kVersion = 'V',
  kWarning = 'w',
  kCritical = 'c',
  kShortT = 't',  // --type or the timeout, by the mode
  kShortExclude = 'x',
  kInodes = 'i',
  kAll = 'a',
  kList = 256,
  kJson,
  kCheck,
  kTimeout,
  kType,
  kExcludeType,
  kTotal,
  kOutput,
};

constexpr option kOptions[] = {
    {"help", no_argument, nullptr, kHelp},
    {"version", no_argument, nullptr, kVersion},
    {"list", no_argument, nullptr, kList},
    {"json", no_argument, nullptr, kJson},
    {"check", no_argument, nullptr, kCheck},
    {"warning", required_argument, nullptr, kWarning},
    {"critical", required_argument, nullptr, kCritical},
    {"timeout", required_argument, nullptr, kTimeout},
    {"type", required_argument, nullptr, kType},
    {"exclude-type", required_argument, nullptr, kExcludeType},
    {"inodes", no_argument, nullptr, kInodes},
    {"all", no_argument, nullptr, kAll},
    {"total", no_argument, nullptr, kTotal},
    {"output", optional_argument, nullptr, kOutput},
    {nullptr, 0, nullptr, 0},
};
constexpr const char* kShortOptions = ":hVw:c:t:x:ia";

std::string badUsage(std::string_view what) {
  return "spt: " + std::string(what) + " (see spt --help)";
}

bool isHelpForm(std::string_view argument) {
  return argument == "/H" || argument == "/h" || argument == "/?";
}

// How the argument reads, by the first rule of Reading's that fits.
Reading readingOf(std::string_view argument, bool screen) {
  const std::string_view name = argumentName(argument);
  if (name.empty()) return Reading::kNone;
  if (screen && isHelpForm(name)) return Reading::kHelp;
  const bool pathShaped = name == "." || name == ".." || name == "/" ||
                          (name.size() > 2 && (name.starts_with('/') || name.starts_with("./") ||
                                               name.starts_with("../")));
  if (pathShaped) {
    // /Hxyz that names nothing is the help screen, as DOS read its first two characters.
    const bool helpTail =
        name.starts_with("/H") || name.starts_with("/h") || name.starts_with("/?");
    return screen && helpTail ? Reading::kPathOrDrive : Reading::kPath;
  }
  const bool letterAndColon = name.size() >= 2 && name[1] == ':' &&
                              cp437::asciiUpper(name[0]) >= 'A' &&
                              cp437::asciiUpper(name[0]) <= 'Z';
  if (letterAndColon || name.size() <= 2) return Reading::kDrive;
  return Reading::kPathOrDrive;
}

// The message for what getopt_long refused: a short option by its letter, a long one as typed.
std::string unknownOption(const std::string& word, int shortOption) {
  if (!word.starts_with("--"))
    return "unknown option: -" + escapeControls(std::string(1, char(shortOption)));
  const std::string name = word.substr(2, word.find('=') - 2);
  std::string matches;
  for (const option& known : kOptions) {
    if (known.name == nullptr) continue;
    if (name == known.name) return "option takes no value: " + escapeControls(word);
    if (std::string_view(known.name).starts_with(name))
      matches += std::string(matches.empty() ? "" : ", ") + "--" + known.name;
  }
  if (matches.find(',') != std::string::npos)
    return "ambiguous option: " + escapeControls(word.substr(0, word.find('='))) + " (" + matches +
           ")";
  return "unknown option: " + escapeControls(word.substr(0, word.find('=')));
}

// What the options gathered, before the mode tells what they mean.
struct Gathered {
  bool help = false, version = false, list = false, json = false, check = false;
  bool inodes = false, all = false, total = false, output = false, shortExclude = false;
  std::optional<std::string> warning, critical, timeout;
  std::vector<std::string> shortT, types, excluded;
  std::string outputColumns;
  std::string error;
};

// NAME,NAME,... as its names; nullopt when one is empty.
std::optional<std::vector<std::string>> splitList(const std::string& list) {
  std::vector<std::string> names;
  for (size_t start = 0;;) {
    const size_t comma = list.find(',', start);
    names.push_back(list.substr(start, comma - start));
    if (names.back().empty()) return std::nullopt;
    if (comma == std::string::npos) return names;
    start = comma + 1;
  }
}

// The types of a --type or --exclude-type into the list, each once; false for an empty one.
bool addTypes(std::vector<std::string>& into, const std::string& list) {
  const std::optional<std::vector<std::string>> names = splitList(list);
  if (!names) return false;
  for (const std::string& name : *names)
    if (std::find(into.begin(), into.end(), name) == into.end()) into.push_back(name);
  return true;
}

// The options that mean nothing in the mode the line is in: the first such fault, or "". -t
// becomes the timeout or a type here.
std::string misplaced(Gathered& g) {
  const bool listing = g.list || g.json;
  const bool drives = listing || g.check;
  if (g.list && g.json) return "--list and --json exclude each other";
  if (g.check && listing) return "--check excludes --list and --json";
  if (!g.check && (g.warning || g.critical || g.timeout))
    return std::string(g.warning    ? "--warning (-w)"
                       : g.critical ? "--critical (-c)"
                                    : "--timeout") +
           " goes with --check only";
  if (!g.shortT.empty()) {
    if (g.check) {
      g.timeout = g.shortT.back();
    } else if (listing) {
      for (const std::string& t : g.shortT)
        g.types.push_back(t);
    } else {
      return "-t is --type with --list or --json, the timeout with --check";
    }
  }
  if (!drives && (!g.types.empty() || !g.excluded.empty()))
    return std::string(g.types.empty() ? "--exclude-type (-x)" : "--type (-t)") +
           " goes with --list, --json or --check only";
  if (g.check && g.shortExclude)
    return "with --check the type options are --type and --exclude-type (-t is the timeout)";
  if (!g.list && (g.total || g.output || g.inodes || g.all))
    return std::string(g.total    ? "--total"
                       : g.output ? "--output"
                       : g.inodes ? "--inodes (-i)"
                                  : "--all (-a)") +
           " goes with --list only";
  // As df: the inode columns are named in --output instead.
  if (g.inodes && g.output)
    return "--inodes (-i) and --output exclude each other (--output names inodes, iused, "
           "ifree, iuse%)";
  return "";
}

// The options' values into the line: the first one that is no value, or "".
std::string readValues(const Gathered& g, CommandLine& line) {
  std::vector<std::string> types, excluded;
  for (const auto& [from, into] : {std::pair{&g.types, &types}, std::pair{&g.excluded, &excluded}})
    for (const std::string& list : *from)
      if (!addTypes(*into, list)) return "a file system type is empty: " + escapeControls(list);
  line.types = std::move(types);
  line.excludedTypes = std::move(excluded);
  if (g.warning || g.critical) {
    for (const auto& [text, into] : {std::pair{&g.warning, &line.limits.warning},
                                     std::pair{&g.critical, &line.limits.critical}}) {
      if (!*text) continue;
      check::ParsedLimit parsed = check::parseLimit(**text);
      if (!parsed.limit) return parsed.error;
      *into = std::move(*parsed.limit);
    }
  }
  if (g.timeout) {
    int seconds = 0;
    const std::string& t = *g.timeout;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), seconds);
    if (t.empty() || ec != std::errc() || end != t.data() + t.size() || seconds < 1 ||
        seconds > check::kLongestTimeout)
      return "bad timeout: " + escapeControls(t) + " (whole seconds, 1 to " +
             std::to_string(check::kLongestTimeout) + ")";
    line.timeout = std::chrono::seconds(seconds);
  }
  line.total = g.total;
  line.inodes = g.inodes;
  line.all = g.all;
  if (g.output) {
    // --output alone: every column.
    if (g.outputColumns.empty())
      for (size_t i = 0; i < listColumnCount(); ++i)
        line.columns.push_back(i);
    const std::optional<std::vector<std::string>> names =
        g.outputColumns.empty() ? std::vector<std::string>() : splitList(g.outputColumns);
    if (!names) return "a column name is empty: " + escapeControls(g.outputColumns);
    for (const std::string& name : *names) {
      const std::optional<size_t> column = listColumnNamed(name);
      if (!column)
        return "unknown column: " + escapeControls(name) + " (the columns: " + listColumnNames() +
               ")";
      if (std::find(line.columns.begin(), line.columns.end(), *column) != line.columns.end())
        return "column named twice: " + escapeControls(name);
      line.columns.push_back(*column);
    }
  }
  return "";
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
  Gathered g;
  opterr = 0;  // the messages are ours, escaped
  optind = 0;  // a fresh scan, also on a second call
  const int argc = int(argv.size() - 1);
  for (;;) {
    const int option = getopt_long(argc, argv.data(), kShortOptions, kOptions, nullptr);
    if (option == -1) break;
    const std::string word = argv[size_t(optind - 1)] ? argv[size_t(optind - 1)] : "";
    const std::string value = optarg != nullptr ? optarg : "";
    switch (option) {
      case kHelp:
        g.help = true;
        break;
      case kVersion:
        g.version = true;
        break;
      case kList:
        g.list = true;
        break;
      case kJson:
        g.json = true;
        break;
      case kCheck:
        g.check = true;
        break;
      case kWarning:
        g.warning = value;
        break;
      case kCritical:
        g.critical = value;
        break;
      case kTimeout:
        g.timeout = value;
        break;
      case kShortT:
        g.shortT.push_back(value);
        break;
      case kType:
        g.types.push_back(value);
        break;
      case kShortExclude:
        g.shortExclude = true;
        g.excluded.push_back(value);
        break;
      case kExcludeType:
        g.excluded.push_back(value);
        break;
      case kInodes:
        g.inodes = true;
        break;
      case kAll:
        g.all = true;
        break;
      case kTotal:
        g.total = true;
        break;
      case kOutput:
        g.output = true;
        g.outputColumns = value;
        break;
      case ':':
        if (g.error.empty()) g.error = "option needs a value: " + escapeControls(word);
        break;
      default:
        if (g.error.empty()) g.error = unknownOption(word, optopt);
    }
  }
  const std::vector<std::string> rest(argv.begin() + optind, argv.end() - 1);
  // A lone "-" is no drive either, unless "--" made it an argument.
  const bool optionsEnded =
      std::find(arguments.begin(), arguments.end(), std::string_view("--")) != arguments.end();
  std::string error = std::move(g.error);
  if (error.empty() && !rest.empty() && rest[0] == "-" && !optionsEnded)
    error = "unknown option: -";
  if (error.empty() && rest.size() > 1)
    error =
        "more than one drive or path: " + escapeControls(rest[0]) + " " + escapeControls(rest[1]);
  if (error.empty()) error = misplaced(g);
  if (error.empty()) error = readValues(g, line);
  if (!error.empty()) {
    line.action = Action::kBadUsage;
    line.error = badUsage(error);
    line.errorStatus = g.check ? int(check::kUnknown) : kUsageErrorStatus;
    return line;
  }
  if (g.version) {
    line.action = Action::kVersion;
  } else if (g.help) {
    line.action = Action::kUsage;
  } else if (g.list) {
    line.action = Action::kList;
  } else if (g.json) {
    line.action = Action::kJson;
  } else if (g.check) {
    line.action = Action::kCheck;
  }
  if (!rest.empty()) {
    line.argument = rest[0];
    line.reading = readingOf(line.argument, line.action == Action::kScreen);
  }
  return line;
}

namespace {

// The text broken at blanks into lines of at most width characters, each indented.
std::string wrapped(const std::string& text, size_t indent, size_t width) {
  std::string out, line;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(start, end - start);
    if (!line.empty() && line.size() + 1 + word.size() > width) {
      out += std::string(indent, ' ') + line + "\n";
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
    start = end + 1;
  }
  if (!line.empty()) out += std::string(indent, ' ') + line + "\n";
  return out;
}

}  // namespace

std::string usageText() {
  return R"(Usage: spt [D: | PATH | /H | /?]
       spt --list [-i] [-a] [-t TYPE] [-x TYPE] [--total] [--output[=COLUMNS]]
                  [D: | PATH]
       spt --json [-t TYPE] [-x TYPE] [D: | PATH]
       spt --check [-w LIMIT] [-c LIMIT] [-t SECONDS] [--type=TYPE] [--exclude-type=TYPE]
                   [D: | PATH]
       spt --help | -h | --version | -V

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
  --check        a monitoring plugin's check of the free space (see below)
  -h, --help     this text; also after --list, where it is not df's -h: --list always shows
                 sizes as df -h does
  -V, --version  the title and version

With --list, --json and --check:
  -t, --type=TYPE          only file systems of TYPE (repeated, or TYPE,TYPE,...); with --check
                           only the long form, -t is the timeout there
  -x, --exclude-type=TYPE  no file systems of TYPE (likewise; with --check only the long form)
With --list:
  -i, --inodes         the inode counts (Inodes, IUsed, IFree, IUse%) in place of the sizes
  -a, --all            also the file systems the drive map leaves out, with "-" as letter and
                       the reason in a last column; automount points are listed, never asked
  --total              a last row of the sums, each file system counted once (by its device)
  --output[=COLUMNS]   these columns in this order, comma-separated, all of them without
                       COLUMNS (df's names in brackets):
)" + wrapped(listColumnNames(), 23, 80 - 23) +
         R"(  On a terminal the directory, label and source columns are shortened in the middle
  (with an ellipsis) so that no line is wider than the terminal; in a pipe or a file they
  never are.

spt --check prints one line, SPT DISK OK, WARNING, CRITICAL or UNKNOWN, with the drives that
crossed a limit and the free bytes of each drive as performance data, and exits with 0 (OK),
1 (WARNING), 2 (CRITICAL) or 3 (UNKNOWN: a bad command line or environment):
  -w, --warning=LIMIT    WARNING when a drive's free space is below LIMIT (default 10%)
  -c, --critical=LIMIT   CRITICAL when it is below LIMIT (default 5%)
  -t, --timeout=SECONDS  the whole check's time (default 10); a drive that has not answered
                         by then is CRITICAL, "not ready"
  LIMIT: a share free (10%, 2.5%) or an amount free: bytes (123456), or with K, M, G, T, P, E
  (powers of 1024, also written KiB, MiB...) or KB, MB, GB... (powers of 1000): 500M, 5G, 2T.
  Without D: or PATH every lettered drive is checked but the read-only ones and those of
  size 0. Free is what an ordinary user may still write; the share is 100 - df's Use%.

Variables:
  SPACETAB          where the control file SPACETAB.CTL lies: SPACETAB='P=C:\home\me'
  SPACETAB_DRIVES   the directory of each drive letter: SPACETAB_DRIVES='C=/;D=/home'
                    (else the mount table: C: holds /, D: onward the other file systems)
  SPACETAB_MACHINE  a profile file of a simulated PC to report on instead of this machine
  NO_COLOR          set: no colours

Exit status: the last drive's free bytes / 1000, kept within 1..255, for a report; 0 for
--help, --version, --list and --json; 2 for a bad command line, a faulty SPACETAB_MACHINE
profile or nothing to list; 3 when the run stopped on an error; 128 + n on signal n; --check's
own statuses above. When standard output is not a terminal (or TERM=dumb) nothing waits: the
final screen is written as text at once.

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
  const char letter = cp437::asciiUpper(argument[0]);
  return letter >= 'A' && letter <= 'Z' ? letter : 0;
}

}  // namespace spt
