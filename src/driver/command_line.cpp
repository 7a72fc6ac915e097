// The command line's readings: options and arguments, and the tail as the program reads it.
#include "driver/command_line.h"

#include <getopt.h>

#include <algorithm>
#include <charconv>
#include <optional>
#include <vector>

#include "driver/df_table.h"
#include "platform/cp437.h"
#include "platform/drive_letters.h"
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
  // df's letters of --list (-h is df's -h there too).
  kSi = 'H',
  kPrintType = 'T',
  kLocal = 'l',
  kKilobytes = 'k',
  kBlockSize = 'B',
  kPortability = 'P',
  kList = 256,
  kJson,
  kCheck,
  kTimeout,
  kType,
  kExcludeType,
  kTotal,
  kOutput,
  kLongHelp,  // --help: the usage text on every line, where -h may be df's
  kHumanReadable,
  kSort,
};

constexpr option kOptions[] = {
    {"help", no_argument, nullptr, kLongHelp},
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
    {"human-readable", no_argument, nullptr, kHumanReadable},
    {"si", no_argument, nullptr, kSi},
    {"print-type", no_argument, nullptr, kPrintType},
    {"local", no_argument, nullptr, kLocal},
    {"block-size", required_argument, nullptr, kBlockSize},
    {"portability", no_argument, nullptr, kPortability},
    {"sort", required_argument, nullptr, kSort},
    {nullptr, 0, nullptr, 0},
};
constexpr const char* kShortOptions = ":hVw:c:t:x:iaHTlkB:P";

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
  const bool letterAndColon = name.size() >= 2 && name[1] == ':' && driveOfLetter(name[0]) != 0;
  if (letterAndColon || name.size() <= 2) return Reading::kDrive;
  return Reading::kPathOrDrive;
}

// The long option a word "--name[=value]" names, exactly or by a prefix of one option alone;
// nullptr for none.
const option* longOptionOf(std::string_view word) {
  if (!word.starts_with("--")) return nullptr;
  const std::string_view name = word.substr(2, word.find('=') - 2);
  const option* found = nullptr;
  for (const option& known : kOptions) {
    if (known.name == nullptr || !std::string_view(known.name).starts_with(name)) continue;
    if (name == known.name) return &known;
    if (found != nullptr) return nullptr;
    found = &known;
  }
  return found;
}

// Whether getopt_long's fault was in the long option word: optopt is 0 for a long option it
// does not know, and the option's own value for one it knows. Otherwise it was a letter, which
// may stand among others after any word (--list -Qz).
bool longFault(const std::string& word, int shortOption) {
  if (!word.starts_with("--")) return false;
  const option* named = longOptionOf(word);
  return shortOption == 0 || (named != nullptr && named->val == shortOption);
}

// The message for what getopt_long refused: a short option by its letter, a long one as typed.
std::string unknownOption(const std::string& word, int shortOption) {
  if (!longFault(word, shortOption))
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
  if (!matches.empty()) return "option takes no value: " + escapeControls(word);
  return "unknown option: " + escapeControls(word.substr(0, word.find('=')));
}

// The option a value is missing for: a letter by itself, a long option as typed.
std::string missingValue(const std::string& word, int shortOption, bool longWord) {
  if (longWord) return "option needs a value: " + escapeControls(word);
  return "option needs a value: -" + escapeControls(std::string(1, char(shortOption)));
}
std::string missingValue(const std::string& word, int shortOption) {
  return missingValue(word, shortOption, longFault(word, shortOption));
}

// Whether the line holds --list (or an abbreviation of it) before any "--": the letters of
// df (-h first of all) are read as df reads them only then.
bool listLine(std::span<const std::string_view> arguments) {
  for (const std::string_view word : arguments) {
    if (word == "--") return false;
    const option* named = longOptionOf(word);
    if (named != nullptr && named->val == kList) return true;
  }
  return false;
}

// What the options gathered, before the mode tells what they mean.
struct Gathered {
  bool help = false, version = false, list = false, json = false, check = false;
  bool inodes = false, all = false, total = false, output = false, shortExclude = false;
  std::optional<std::string> warning, critical, timeout;
  std::vector<std::string> shortT, types, excluded;
  std::string outputColumns;
  // df's options of --list: the unit of the last of -h, -H, -k, -B and which gave it; -P, -T;
  // and --local, --sort of --list and --json.
  SizeUnit unit;
  std::string unitOption;
  bool portable = false, printType = false, local = false;
  std::optional<std::string> sort;
  std::string error;
};

// -h, -H, -k or -B: the last one given wins, as in df.
void setUnit(Gathered& g, const SizeUnit& unit, std::string option) {
  g.unit = unit;
  g.unitOption = std::move(option);
}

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

// df's options out of place: the first such fault, or "".
std::string misplacedDfOption(const Gathered& g) {
  const bool listing = g.list || g.json;
  if (!g.list && (!g.unitOption.empty() || g.portable || g.printType))
    return (!g.unitOption.empty() ? g.unitOption
            : g.portable          ? std::string("--portability (-P)")
                                  : std::string("--print-type (-T)")) +
           " goes with --list only";
  if (!listing && (g.all || g.local || g.sort))
    return std::string(g.all     ? "--all (-a)"
                       : g.local ? "--local (-l)"
                                 : "--sort") +
           " goes with --list or --json only";
  if (g.portable && g.output) return "--portability (-P) and --output exclude each other";
  return "";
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
  if (!g.list && (g.total || g.output || g.inodes))
    return std::string(g.total    ? "--total"
                       : g.output ? "--output"
                                  : "--inodes (-i)") +
           " goes with --list only";
  if (const std::string fault = misplacedDfOption(g); !fault.empty()) return fault;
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
  line.total = g.total;
  line.inodes = g.inodes;
  line.all = g.all;
  line.unit = g.unit;
  line.unitGiven = !g.unitOption.empty();
  line.portable = g.portable;
  line.printType = g.printType;
  line.local = g.local;
  if (g.sort) {
    line.sortColumn = listColumnNamed(*g.sort);
    if (!line.sortColumn)
      return "unknown sort key: " + escapeControls(*g.sort) + " (the keys: " + listColumnNames() +
             ")";
  }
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

// --- The line of --check: check_disk's options, each with its meaning there, read in order.

enum CheckOption : int {
  kCheckArgument = 1,  // a word that is no option, in its place on the line
  kCheckHelp = 'h',
  kCheckVersion = 'V',
  kCheckWarning = 'w',
  kCheckCritical = 'c',
  kCheckInodeWarning = 'W',
  kCheckInodeCritical = 'K',
  kCheckPath = 'p',
  kCheckExcludeDevice = 'x',
  kCheckExcludeType = 'X',
  kCheckIncludeType = 'N',
  kCheckClear = 'C',
  kCheckExact = 'E',
  kCheckErrorsOnly = 'e',
  kCheckInodeData = 'P',
  kCheckKilobytes = 'k',
  kCheckMegabytes = 'm',
  kCheckLocal = 'l',
  kCheckAll = 'A',
  kCheckSelect = 'r',
  kCheckSelectAnyCase = 'R',
  kCheckIgnore = 'i',
  kCheckIgnoreAnyCase = 'I',
  kCheckTimeout = 't',
  kCheckUnits = 'u',
  // check_disk's options that spt does not build: refused by name.
  kCheckReserved = 'f',
  kCheckGroup = 'g',
  kCheckStatRemote = 'L',
  kCheckMountDevice = 'M',
  kCheckVerbose = 'v',
  kCheckLong = 256,  // the long options without a short form
  kCheckCheck,
  kCheckListing,
  kCheckListOnly,
  kCheckExtraOpts,
};

constexpr option kCheckOptions[] = {
    {"help", no_argument, nullptr, kCheckHelp},
    {"version", no_argument, nullptr, kCheckVersion},
    {"check", no_argument, nullptr, kCheckCheck},
    {"list", no_argument, nullptr, kCheckListing},
    {"json", no_argument, nullptr, kCheckListing},
    {"warning", required_argument, nullptr, kCheckWarning},
    {"critical", required_argument, nullptr, kCheckCritical},
    {"iwarning", required_argument, nullptr, kCheckInodeWarning},
    {"icritical", required_argument, nullptr, kCheckInodeCritical},
    {"path", required_argument, nullptr, kCheckPath},
    {"partition", required_argument, nullptr, kCheckPath},
    {"exclude_device", required_argument, nullptr, kCheckExcludeDevice},
    {"exclude-type", required_argument, nullptr, kCheckExcludeType},
    {"include-type", required_argument, nullptr, kCheckIncludeType},
    {"type", required_argument, nullptr, kCheckIncludeType},
    {"clear", no_argument, nullptr, kCheckClear},
    {"exact-match", no_argument, nullptr, kCheckExact},
    {"errors-only", no_argument, nullptr, kCheckErrorsOnly},
    {"iperfdata", no_argument, nullptr, kCheckInodeData},
    {"kilobytes", no_argument, nullptr, kCheckKilobytes},
    {"megabytes", no_argument, nullptr, kCheckMegabytes},
    {"local", no_argument, nullptr, kCheckLocal},
    {"all", no_argument, nullptr, kCheckAll},
    {"ereg-path", required_argument, nullptr, kCheckSelect},
    {"ereg-partition", required_argument, nullptr, kCheckSelect},
    {"eregi-path", required_argument, nullptr, kCheckSelectAnyCase},
    {"eregi-partition", required_argument, nullptr, kCheckSelectAnyCase},
    {"ignore-ereg-path", required_argument, nullptr, kCheckIgnore},
    {"ignore-ereg-partition", required_argument, nullptr, kCheckIgnore},
    {"ignore-eregi-path", required_argument, nullptr, kCheckIgnoreAnyCase},
    {"ignore-eregi-partition", required_argument, nullptr, kCheckIgnoreAnyCase},
    {"timeout", required_argument, nullptr, kCheckTimeout},
    {"units", required_argument, nullptr, kCheckUnits},
    {"freespace-ignore-reserved", no_argument, nullptr, kCheckReserved},
    {"group", required_argument, nullptr, kCheckGroup},
    {"stat-remote-fs", no_argument, nullptr, kCheckStatRemote},
    {"mountpoint", no_argument, nullptr, kCheckMountDevice},
    {"verbose", no_argument, nullptr, kCheckVerbose},
    {"extra-opts", optional_argument, nullptr, kCheckExtraOpts},
    {"inodes", no_argument, nullptr, kCheckListOnly},
    {"total", no_argument, nullptr, kCheckListOnly},
    {"output", optional_argument, nullptr, kCheckListOnly},
    {nullptr, 0, nullptr, 0},
};
// "-": every word in its place, so that each path takes the limits in force where it stands.
constexpr const char* kCheckShortOptions = "-:hVw:c:W:K:p:x:X:N:CEePkmlAr:R:i:I:t:u:fg:LMv";

// Whether the line is a check's: --check (or a prefix only it has) before any "--".
bool holdsCheck(std::span<const std::string_view> arguments) {
  for (const std::string_view word : arguments) {
    if (word == "--") return false;
    if (word.size() >= 4 && std::string_view("--check").starts_with(word)) return true;
  }
  return false;
}

// Whether getopt_long's fault was in a long option word of the check's, as longFault has it
// for the other modes: otherwise a letter, which may stand among others after any word
// (--check -eQz).
bool checkLongFault(const std::string& word, int shortOption) {
  if (!word.starts_with("--")) return false;
  if (shortOption == 0) return true;
  const std::string name = word.substr(2, word.find('=') - 2);
  const option* found = nullptr;
  for (const option& known : kCheckOptions) {
    if (known.name == nullptr || !std::string_view(known.name).starts_with(name)) continue;
    if (name == known.name || found == nullptr) found = &known;
    if (name == known.name) break;
  }
  return found != nullptr && found->val == shortOption;
}

// The message for a word the check's options refused.
std::string unknownCheckOption(const std::string& word, int shortOption) {
  if (!checkLongFault(word, shortOption))
    return "unknown option: -" + escapeControls(std::string(1, char(shortOption)));
  const std::string name = word.substr(2, word.find('=') - 2);
  std::string matches;
  size_t count = 0;
  for (const option& known : kCheckOptions) {
    if (known.name == nullptr) continue;
    if (name == known.name) return "option takes no value: " + escapeControls(word);
    if (std::string_view(known.name).starts_with(name)) {
      matches += std::string(matches.empty() ? "" : ", ") + "--" + known.name;
      ++count;
    }
  }
  if (count > 1)
    return "ambiguous option: " + escapeControls(word.substr(0, word.find('='))) + " (" + matches +
           ")";
  return "unknown option: " + escapeControls(word.substr(0, word.find('=')));
}

// check_disk's options that spt --check does not build, by both names.
std::string refusedCheckOption(int refused) {
  for (const option& known : kCheckOptions)
    if (known.name != nullptr && known.val == refused)
      return "check_disk's -" + std::string(1, char(refused)) + " (--" + known.name +
             ") is not supported by spt --check";
  return "not supported by spt --check";
}

// The limits as typed, read once the line's unit is known.
struct TypedLimits {
  std::optional<std::string> warning, critical, inodeWarning, inodeCritical;
  bool any() const { return warning || critical || inodeWarning || inodeCritical; }
};

// The limits that typed ones give in a unit: the defaults when none is typed, else only those
// typed, as check_disk has them (-w alone alerts no CRITICAL); or the first typed one that is no
// limit.
std::string limitsOf(const TypedLimits& typed, const check::Unit& unit, check::Limits& out) {
  out = check::Limits{};
  if (typed.any()) out.warning = out.critical = check::Limit{check::Limit::Kind::kNone, 0, 1, ""};
  for (const auto& [text, into] :
       {std::pair{&typed.warning, &out.warning}, std::pair{&typed.critical, &out.critical}}) {
    if (!*text) continue;
    check::ParsedLimit parsed = check::parseLimit(**text, unit);
    if (!parsed.limit) return parsed.error;
    *into = std::move(*parsed.limit);
  }
  for (const auto& [text, into] : {std::pair{&typed.inodeWarning, &out.inodeWarning},
                                   std::pair{&typed.inodeCritical, &out.inodeCritical}}) {
    if (!*text) continue;
    check::ParsedLimit parsed = check::parseInodeLimit(**text);
    if (!parsed.limit) return parsed.error;
    *into = std::move(*parsed.limit);
  }
  return "";
}

// A check's line read in order: -w, -c, -W and -K set the limits in force, -C clears them; each
// -p and each argument takes them where it stands, as do -r and -R. The unit (-u, -k, -m) holds
// for every bare number of the line, wherever it is given.
CommandLine parseCheckArguments(std::span<const std::string_view> arguments) {
  std::vector<std::string> words{"spt"};
  for (const std::string_view argument : arguments)
    words.emplace_back(argument);
  std::vector<char*> argv;
  for (std::string& word : words)
    argv.push_back(word.data());
  argv.push_back(nullptr);

  CommandLine line;
  line.action = Action::kCheck;
  check::Request& request = line.check;
  bool help = false, version = false, exact = false;
  std::string error;
  std::optional<std::string> timeout, units;
  std::vector<std::string> included, excluded;
  // The typed limits of each step, and of the default set, read once the unit is known.
  TypedLimits current;
  bool dangling = false;  // limits were given that no path took yet
  std::vector<TypedLimits> stepLimits;
  std::optional<TypedLimits> remaining;
  const auto step = [&](check::Step::Kind kind, const std::string& text, bool anyCase) {
    request.steps.push_back({kind, text, anyCase, exact, {}});
    stepLimits.push_back(current);
    if (kind != check::Step::Kind::kIgnore) dangling = false;
  };
  const auto fail = [&](const std::string& why) {
    if (error.empty()) error = why;
  };
  opterr = 0;
  optind = 0;
  const int argc = int(argv.size() - 1);
  for (;;) {
    const int option = getopt_long(argc, argv.data(), kCheckShortOptions, kCheckOptions, nullptr);
    if (option == -1) break;
    const std::string word = argv[size_t(optind - 1)] ? argv[size_t(optind - 1)] : "";
    const std::string value = optarg != nullptr ? optarg : "";
    switch (option) {
      case kCheckArgument:
        if (value == "-") {
          fail("unknown option: -");
        } else {
          step(check::Step::Kind::kPath, value, false);
        }
        break;
      case kCheckHelp:
        help = true;
        break;
      case kCheckVersion:
        version = true;
        break;
      case kCheckCheck:
        break;
      case kCheckListing:
        fail("--check excludes --list and --json");
        break;
      case kCheckListOnly:
        fail(escapeControls(word.substr(0, word.find('='))) + " goes with --list only");
        break;
      case kCheckWarning:
        current.warning = value;
        dangling = true;
        break;
      case kCheckCritical:
        current.critical = value;
        dangling = true;
        break;
      case kCheckInodeWarning:
        current.inodeWarning = value;
        dangling = true;
        break;
      case kCheckInodeCritical:
        current.inodeCritical = value;
        dangling = true;
        break;
      case kCheckClear:
        if (dangling) remaining = current;
        current = {};
        dangling = false;
        break;
      case kCheckPath:
        step(check::Step::Kind::kPath, value, false);
        break;
      case kCheckSelect:
      case kCheckSelectAnyCase:
        step(check::Step::Kind::kSelect, value, option == kCheckSelectAnyCase);
        break;
      case kCheckAll:
        step(check::Step::Kind::kSelect, ".*", false);
        break;
      case kCheckIgnore:
      case kCheckIgnoreAnyCase:
        step(check::Step::Kind::kIgnore, value, option == kCheckIgnoreAnyCase);
        break;
      case kCheckExact:
        exact = true;
        break;
      case kCheckExcludeDevice:
        request.excluded.push_back(value);
        break;
      case kCheckExcludeType:
        excluded.push_back(value);
        break;
      case kCheckIncludeType:
        included.push_back(value);
        break;
      case kCheckErrorsOnly:
        request.errorsOnly = true;
        break;
      case kCheckInodeData:
        request.inodeData = true;
        break;
      case kCheckLocal:
        request.localOnly = true;
        break;
      case kCheckKilobytes:
        units = "kB";
        break;
      case kCheckMegabytes:
        units = "MB";
        break;
      case kCheckUnits:
        units = value;
        break;
      case kCheckTimeout:
        timeout = value;
        break;
      case kCheckReserved:
      case kCheckGroup:
      case kCheckStatRemote:
      case kCheckMountDevice:
      case kCheckVerbose:
        fail(refusedCheckOption(option));
        break;
      case kCheckExtraOpts:
        fail("check_disk's --extra-opts is not supported by spt --check");
        break;
      case ':':
        fail(missingValue(word, optopt, checkLongFault(word, optopt)));
        break;
      default:
        fail(unknownCheckOption(word, optopt));
    }
  }
  // After "--" every word is a path.
  for (int i = optind; i < argc; ++i)
    step(check::Step::Kind::kPath, argv[size_t(i)], false);
  // Limits that no path took apply to the default set; so do those in force when nothing at
  // all is selected.
  if (dangling) remaining = current;
  if (!remaining && !request.selects()) remaining = current;

  check::Unit unit;
  if (error.empty() && units) {
    if (const std::optional<check::Unit> named = check::unitNamed(*units)) {
      unit = *named;
    } else {
      fail("bad unit: " + escapeControls(*units) + " (bytes, kB, MB, GB, TB, PB or KiB, MiB...)");
    }
  }
  for (size_t i = 0; i < request.steps.size() && error.empty(); ++i)
    fail(limitsOf(stepLimits[i], unit, request.steps[i].limits));
  if (error.empty()) {
    if (remaining) {
      request.remaining.emplace();
      fail(limitsOf(*remaining, unit, *request.remaining));
    } else {
      request.remaining.reset();
    }
  }
  for (const auto& [from, into] :
       {std::pair{&included, &line.types}, std::pair{&excluded, &line.excludedTypes}})
    for (const std::string& list : *from)
      if (error.empty() && !addTypes(*into, list))
        fail("a file system type is empty: " + escapeControls(list));
  if (error.empty() && timeout) {
    int seconds = 0;
    const std::string& t = *timeout;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), seconds);
    if (t.empty() || ec != std::errc() || end != t.data() + t.size() || seconds < 1 ||
        seconds > check::kLongestTimeout) {
      fail("bad timeout: " + escapeControls(t) + " (whole seconds, 1 to " +
           std::to_string(check::kLongestTimeout) + ")");
    } else {
      request.timeout = std::chrono::seconds(seconds);
    }
  }
  if (!error.empty()) {
    line.action = Action::kBadUsage;
    line.error = badUsage(error);
    line.errorStatus = int(check::kUnknown);
    return line;
  }
  if (version) {
    line.action = Action::kVersion;
  } else if (help) {
    line.action = Action::kUsage;
  }
  return line;
}

}  // namespace

CommandLine parseArguments(std::span<const std::string_view> arguments) {
  // The check reads check_disk's short options, wherever --check stands on the line.
  if (holdsCheck(arguments)) return parseCheckArguments(arguments);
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
  const bool dfLetters = listLine(arguments);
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
        if (dfLetters) {
          setUnit(g, SizeUnit{}, "--human-readable (-h)");
        } else {
          g.help = true;
        }
        break;
      case kLongHelp:
        g.help = true;
        break;
      case kHumanReadable:
        setUnit(g, SizeUnit{}, "--human-readable (-h)");
        break;
      case kSi:
        setUnit(g, SizeUnit{SizeUnit::Kind::kHumanSi}, "--si (-H)");
        break;
      case kKilobytes:
        setUnit(g, SizeUnit{SizeUnit::Kind::kBlocks}, "-k");
        break;
      case kBlockSize: {
        const ParsedBlockSize parsed = parseBlockSize(value);
        if (!parsed.unit && g.error.empty()) g.error = parsed.error;
        if (parsed.unit) setUnit(g, *parsed.unit, "--block-size (-B)");
        break;
      }
      case kPortability:
        g.portable = true;
        break;
      case kPrintType:
        g.printType = true;
        break;
      case kLocal:
        g.local = true;
        break;
      case kSort:
        g.sort = value;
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
        if (g.error.empty()) g.error = missingValue(word, optopt);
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

Reading checkedPathReading(std::string_view path) {
  return readingOf(path, false);
}

std::string usageText() {
  // Every line fits the 80-column terminal the report is made for (a test holds it to that).
  return R"(Usage: spt [D: | PATH | /H | /?]
       spt --list [-h | -H | -k | -B SIZE] [-P] [-T] [-i] [-a] [-l] [-t TYPE]
                  [-x TYPE] [--total] [--output[=COLUMNS]] [--sort=KEY]
                  [D: | PATH]
       spt --json [-a] [-l] [-t TYPE] [-x TYPE] [--sort=KEY] [D: | PATH]
       spt --check [check_disk's options] [-p PATH]... [PATH | D:]...
       spt --help | -h | --version | -V

Shows an 80 x 25 disk-space report of one drive (or of the range that
SPACETAB.CTL gives) and exits with a status worked out from its free space.

  spt            the current drive (the one holding the working directory)
  spt D:         drive D: alone; only the first two characters count
  spt PATH       the drive of the file system that holds PATH (a file or a
                 directory)
  spt /H, /?     the DOS help screen, then the current drive

Options:
  --list         a table of the drives, as df: letter, directory, type, label,
                 size, used, available, use %, source; file systems without a
                 letter are listed with "-"
  --json         the drives, the current drive and the machine facts as one
                 JSON document
  --check        a monitoring plugin's check of the free space (see below)
  --help         this text
  -h             this text, except with --list, where it is df's -h
  -V, --version  the title and version

With --list, --json and --check:
  -t, --type=TYPE          only file systems of TYPE (repeated, or TYPE,TYPE);
                           with --check only the long form: -t is the timeout
  -x, --exclude-type=TYPE  no file systems of TYPE (likewise; with --check
                           only the long form: -x leaves out a path there)
With --list and --json:
  -l, --local          no remote file systems (df's rule: a source with ":",
                       //server for smbfs and cifs, a cluster file system)
  -a, --all            also the file systems the drive map leaves out, with "-"
                       as letter and the reason in a last column (left_out);
                       automount points are listed, never asked
  --sort=KEY           the drives in the order of a column (the names below,
                       ascending; those without the figure last); letter: as
                       they are lettered (the default)
With --list, as in df:
  -h, --human-readable sizes in powers of 1024 (4.0K, 252G), the default
  -H, --si             sizes in powers of 1000 (4.1k, 271G)
  -k                   sizes in 1024-byte blocks (-B 1K)
  -B, --block-size=SIZE  sizes in blocks of SIZE: bytes, or with K, M, G, T,
                       P, E or KiB, MiB... (powers of 1024) or KB, MB...
                       (powers of 1000); a unit alone (-B M) is written after
                       each size too. The last of -h, -H, -k and -B counts.
  -P, --portability    df -P's columns (Filesystem, 1024-blocks unless -h, -H,
                       -k or -B, Used, Available, Capacity, Mounted on), never
                       shortened; not with --output
  -T, --print-type     the type (always shown; with -P a Type column)
  -i, --inodes         the inode counts (Inodes, IUsed, IFree, IUse%) in place
                       of the sizes; exact unless -h or -H
  --total              a last row of the sums, each file system counted once
  --output[=COLUMNS]   these columns in this order, comma-separated, all of
                       them without COLUMNS (df's names in brackets):
)" + wrapped(listColumnNames(), 23, 79 - 23) +
         R"(  On a terminal the directory, label and source columns are shortened in the
  middle (with an ellipsis) so that no line is wider than the terminal; in a
  pipe or a file they never are.

spt --check prints one line, SPT DISK OK, WARNING, CRITICAL or UNKNOWN, with
the file systems that crossed a limit and the free bytes of each, labelled by
its mount point, as performance data, and exits with 0, 1, 2 or 3 (UNKNOWN: a
bad command line or environment). The options are check_disk's, read in order:
  -w, -c LIMIT     WARNING, CRITICAL when free space is below LIMIT (10%, 5%
                   when no limit is given: the limits given are the only ones)
  -W, -K SHARE     the same for the free inodes (none unless given)
  -p PATH          check the file system of PATH (or a device's) with the limits
                   in force there; repeatable, as is an argument; -C clears them
  -x PATH          leave out that mount point or device; -X, -N TYPE: types
  -r, -R REGEX     select by mount point or device (-R: any case); -A: all;
  -i, -I REGEX     of those, leave out what matches
  -l  local ones only   -e  name problems only   -P  inode performance data
  -E  paths must be mount points   -t SECONDS  the whole check's time (10)
  -u UNIT          a bare number's unit: bytes, kB, MB (default), GB, TB, all
                   powers of 1024 as in check_disk; -k is kB, -m MB
  LIMIT: a share free (10%, 2.5%), a bare number in the unit of -u (1.5), or
  with a unit of its own as coreutils read it: 500M, 5G, 2T (1024), 3GB (1000).
  Without a path every file system --list shows is checked, lettered or not,
  but the read-only ones and those of size 0; limits no -p took apply to them.
  Free is what an ordinary user may still write; the share is 100 - df's Use%.

Variables:
  SPACETAB          where the control file SPACETAB.CTL lies:
                    SPACETAB='P=C:\home\me'
  SPACETAB_DRIVES   the directory of each drive letter:
                    SPACETAB_DRIVES='C=/;D=/home' (else the mount table: C:
                    holds /, D: onward the other file systems)
  SPACETAB_MACHINE  a profile file of a simulated PC to report on instead
  NO_COLOR          set: no colours

Exit status: the last drive's free bytes / 1000, kept within 1..255, for a
report (in a "set -e" script: spt ... || status=$?); 0 for --help, --version,
--list and --json (a drive that does not answer is listed as not ready); 2 for
a bad command line, a faulty SPACETAB_MACHINE profile or nothing to list; 3
when the run stopped on an error; 128 + n on signal n; --check's own statuses
above. When standard output is not a terminal (or TERM=dumb) nothing waits:
the final screen is written as text at once.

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
  const int drive = driveOfLetter(argument[0]);
  return drive != 0 ? driveLetter(drive) : 0;
}

}  // namespace spt
