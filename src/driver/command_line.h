// The command line: the Linux options (read with getopt_long) around the DOS-style command tail,
// and the tail as the program reads it. Pure text work: whether an argument names an existing
// directory is for the caller to find out.
#pragma once

#include <chrono>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "driver/check.h"
#include "driver/df_table.h"
#include "driver/exit_status.h"

namespace spt {

enum class Action {
  kScreen,    ///< the DOS program: the report on the screen
  kUsage,     ///< --help, -h: the usage text on standard output
  kVersion,   ///< --version, -V
  kList,      ///< --list: a table of the drives on standard output
  kJson,      ///< --json: one JSON document on standard output
  kCheck,     ///< --check: a monitoring plugin's line and status
  kBadUsage,  ///< error holds the message for standard error
};

/// How the drive or path argument is read, before any file system is asked. Leading blanks are
/// dropped first, as the DOS tail drops them; then the first rule that fits:
/// 1. /H, /h, /? (the screen's help forms); a /H... or /?... that names nothing is help too;
/// 2. ".", "..", "/", or longer than two characters and starting with /, ./ or ../: a path;
/// 3. a letter and a colon first (C:/, d:\work): that drive;
/// 4. any other word of one or two characters, trailing blanks counted (D, 7, @, /x): the DOS
///    tail, whatever the working directory holds;
/// 5. anything else: a path when it names something, else the DOS tail.
enum class Reading {
  kNone,  ///< no argument, or only blanks: the current drive (a listing: every drive)
  kHelp,  ///< the screen's exactly /H, /h or /?: the help screen, whatever exists of that name
  /// Rule 5 (and a /H... of rule 1): a path when it names an existing file or directory; else
  /// the DOS tail on the screen, a drive letter in a listing.
  kPathOrDrive,
  /// Rule 2: a path when it names something; else an error.
  kPath,
  /// Rules 3 and 4: the DOS tail on the screen, a drive letter in a listing; never a path.
  kDrive,
};

struct CommandLine {
  Action action = Action::kScreen;
  /// The drive or path argument as typed; "" when there is none.
  std::string argument;
  Reading reading = Reading::kNone;
  /// --type and --exclude-type (--list, --json, --check), each name once.
  std::vector<std::string> types;
  std::vector<std::string> excludedTypes;
  /// --list: --total, --inodes, --all, and --output's columns (by index, see listColumnNamed;
  /// empty: the usual).
  bool total = false;
  bool inodes = false;
  bool all = false;
  std::vector<size_t> columns;
  /// --list: the unit of the sizes, the last of df's -h, -H (--si), -k and -B (--block-size),
  /// and whether one was given; -P (--portability), df -P's layout; -T (--print-type).
  SizeUnit unit;
  bool unitGiven = false;
  bool portable = false;
  bool printType = false;
  /// --list and --json: -l (--local), no remote file systems; --sort's column (see
  /// listColumnNamed), nullopt for the catalog's order.
  bool local = false;
  std::optional<size_t> sortColumn;
  /// --check: what is checked, with which limits, within which time (the types above are -N
  /// and -X there).
  check::Request check;
  /// kBadUsage: one line for standard error, names in it escaped; and the exit status, 2, or 3
  /// on a line that holds --check.
  std::string error;
  int errorStatus = kUsageErrorStatus;
};

/// Reads the arguments after the program's name. Options may come anywhere ("--" ends them);
/// there is at most one other argument, the drive or path. An error wins over every option,
/// --version over --help, --help over --list, --json and --check. -t is --type with --list and
/// --json, the timeout with --check; -w, -c and -t mean nothing on the screen. -h is df's -h on a
/// line with --list, the usage text on any other; --help is the usage text on every line.
CommandLine parseArguments(std::span<const std::string_view> arguments);

/// How a path of --check (-p PATH, or an argument) is read.
Reading checkedPathReading(std::string_view path);

/// The usage text of --help, ending in a line end.
std::string usageText();

/// The tail as the program sees it: up to the first carriage return or NUL, without its leading
/// blanks, a-z upper-cased. Trailing blanks stay; only the first two characters are looked at.
std::string programTail(std::string_view rawTail);

/// The argument as a name: without the leading blanks.
std::string_view argumentName(std::string_view argument);

/// The drive letter A-Z that a --list, --json or --check argument names: a letter alone, or a
/// letter and a colon followed by anything ("d:\work", "D:/data"), in either case. 0 when it
/// names none.
char listedDriveLetter(std::string_view argument);

}  // namespace spt
