// Entry point: reads the arguments, builds the platform (the Linux host, or a simulated PC that
// SPACETAB_MACHINE describes, under the host's terminal, clock, files and environment) and runs
// the program once. The only place above the platform that prints or reads the environment.
#include <malloc.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "driver/check.h"
#include "driver/command_line.h"
#include "driver/drive_listing.h"
#include "driver/program.h"
#include "driver/texts.h"
#include "platform/drive_letters.h"
#include "platform/host/drives/drive_map.h"
#include "platform/host/drives/host_catalog.h"
#include "platform/host/drives/host_drives.h"
#include "platform/host/machine/host_files.h"
#include "platform/host/machine/host_machine.h"
#include "platform/host/shared/locale.h"
#include "platform/host/shared/messages.h"
#include "platform/host/shared/standard_descriptors.h"
#include "platform/host/terminal/host_ticks.h"
#include "platform/host/terminal/signals.h"
#include "platform/host/terminal/terminal.h"
#include "platform/host/terminal/unwatched.h"
#include "platform/run_time_error.h"
#include "platform/screen_layout.h"
#include "platform/sim/profile_file.h"
#include "platform/sim/sim_catalog.h"
#include "platform/sim/sim_machine.h"
#include "platform/text.h"

namespace {

// Every line on standard error goes out escaped: nothing in it can act on the terminal.
void printError(std::string_view text) {
  spt::host::printMessage(text);
}

// A failed write of the output, as for the screen: a reader that has gone ends it quietly as
// SIGPIPE would; anything else is said, with status 3.
int writeOutput(const std::string& text) {
  const spt::host::FileSizeSignalHeld held;  // a file over ulimit -f is a write error too
  errno = 0;
  const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
  if (std::fflush(stdout) == 0 && written) return spt::kDoneStatus;
  const int error = errno;
  if (error == EPIPE && spt::host::endsTheProgram(SIGPIPE)) spt::host::endBySignal(SIGPIPE);
  printError(spt::host::failureMessage("write error", error != 0 ? error : EIO));
  return spt::kWriteErrorStatus;
}

// Messages about the environment (its variables' entries) stop after a screenful, with a count
// of the rest: a variable with thousands of bad entries must not flood standard error.
void printEnvironmentMessages(const std::vector<std::string>& messages) {
  constexpr size_t kShown = 10;
  for (size_t i = 0; i < messages.size() && i < kShown; ++i)
    printError(messages[i]);
  if (messages.size() > kShown)
    printError("spt: " + std::to_string(messages.size() - kShown) +
               " more messages about the environment not shown");
}

int badUsage(const std::string& message) {
  printError(message);
  return spt::kUsageErrorStatus;
}

// "PATH is on MOUNTPOINT (TYPE), which has no drive letter": the screen shows drives only.
std::string noLetterMessage(std::string_view path, const spt::host::MountEntry& mount,
                            bool listingHint) {
  const std::string shown = spt::escapeControls(path);
  std::string message =
      "spt: " + shown + " is on " + spt::escapeControls(mount.target) + " (" +
      (mount.fsType.empty() ? "unknown type" : spt::escapeControls(mount.fsType)) +
      "), which has no drive letter";
  if (listingHint) message += "; spt --list " + shown + " shows its space";
  return message;
}

// The simulated PC's profile, read by the file-system helper within its bound: a file on a mount
// that does not answer, a FIFO or a device named by mistake never stalls the start, and nothing
// but a regular file is opened.
spt::sim::ParsedProfile readProfile(const std::string& path, spt::host::HostPaths& drives) {
  return spt::sim::loadProfile(path, [&drives](const std::string& file, size_t most) {
    spt::host::HostPaths::Text read = drives.readText(file, most);
    return spt::sim::ProfileText{std::move(read.text), std::move(read.reason)};
  });
}

// Why the host's drives cannot be reported at all (the mount table could not be read); nullopt
// when they can.
std::optional<std::string> drivesRefusal(const spt::host::HostDrives& drives) {
  if (!drives.automaticMap()) return std::nullopt;
  return drives.mountTableFailure();
}

// The file-system helper could not be started, and no drive listed could be asked without it:
// nothing of them is known. Its message is on its way to standard error.
bool noDriveAsked(const spt::host::HostDrives& drives,
                  const std::vector<spt::ListedDrive>& listed) {
  if (drives.helperStartFailure() == 0) return false;
  return std::none_of(listed.begin(), listed.end(), [](const spt::ListedDrive& d) {
    return d.figures.state != spt::CatalogFigures::State::kNotReady;
  });
}

// What the argument stands for once the file system has been asked: a DOS tail for the screen,
// a drive or a file system without a letter for a listing, or the end of the run.
struct Chosen {
  std::optional<std::string> refusal;  ///< the run ends here, with this message
  bool noAnswer =
      false;  ///< refused because the path leads into a file system that does not answer
  bool nameFound = false;  ///< noAnswer: the name itself was found (a link led on, say)
  std::string tail;        ///< the screen's DOS tail
  char letter = 0;         ///< a listing of that drive alone
  std::optional<spt::host::PathDrive> fileSystem;  ///< a listing of that file system alone
};

// The argument read as a drive, never as a path: the DOS tail on the screen, its letter in a
// listing (D, D:, d:\work).
Chosen drive(Chosen chosen, const spt::CommandLine& line, bool listing, bool simulated) {
  using namespace spt;
  if (!listing) return chosen;
  const std::string name(argumentName(line.argument));
  chosen.letter = listedDriveLetter(name);
  if (chosen.letter == 0) {
    const std::string shown = escapeControls(name);
    // The same name as a path: ./7, but //x for /x, since .//x would name ./x.
    const std::string path = (name.starts_with('/') ? "/" : "./") + shown;
    chosen.refusal = "spt: not a drive: " + shown + " (a drive is a letter, D or D:" +
                     (simulated ? "" : "; " + path + " names a file or directory") + ")";
  }
  return chosen;
}

Chosen chooseDrive(const spt::CommandLine& line, spt::host::HostDrives& drives, bool simulated) {
  using namespace spt;
  using Kind = host::PathDrive::Kind;
  const bool listing =
      line.action == Action::kList || line.action == Action::kJson || line.action == Action::kCheck;
  const std::string name(argumentName(line.argument));
  Chosen chosen;
  chosen.tail = line.argument;
  const auto end = [&](const std::string& message) {
    chosen.refusal = message;
    return chosen;
  };
  if (line.reading == Reading::kNone) {
    // The current drive: none when the working directory's file system has no letter. A
    // listing does not wait for that answer here: its rows are asked meanwhile.
    if (listing || simulated) return chosen;
    if (const auto& working = drives.unletteredWorkingMount())
      return end(noLetterMessage(drives.workingDirectory(), *working, true));
    return chosen;
  }
  if (line.reading == Reading::kHelp) return chosen;
  // The simulated PC has drives only: the host's files name none of them.
  if (simulated && line.reading == Reading::kPath)
    return end("spt: " + escapeControls(name) +
               ": the simulated PC of SPACETAB_MACHINE has no paths; name a drive (C:)");
  if (line.reading == Reading::kDrive || simulated) return drive(chosen, line, listing, simulated);
  host::PathDrive where = drives.locate(name);
  switch (where.kind) {
    case Kind::kDrive:
      chosen.letter = driveLetter(where.drive);
      chosen.tail = std::string(1, chosen.letter) + ":";
      return chosen;
    case Kind::kUnlettered:
      if (!drives.automaticMap())
        return end("spt: " + escapeControls(name) +
                   " lies on no drive (spt --list shows which directory each letter is)");
      if (!listing || simulated) return end(noLetterMessage(name, where.mount, !simulated));
      chosen.fileSystem = std::move(where);
      return chosen;
    case Kind::kNoAnswer:
      // A word whose own lookup did not finish may still be a drive (D: in a working directory
      // that does not answer); one that is there, or in a listing one that can be no drive,
      // leads into a file system that does not.
      if (line.reading == Reading::kPath || where.named ||
          (listing && listedDriveLetter(name) == 0)) {
        chosen.noAnswer = true;
        chosen.nameFound = where.named;
        return end("spt: " + escapeControls(name) + ": its file system does not answer");
      }
      break;
    case Kind::kMissing:
      // In a listing a word with a "/" in it can be no drive: the system's word for it.
      if (line.reading == Reading::kPath || (listing && name.find('/') != std::string::npos))
        return end(host::failureMessage(escapeControls(name), where.error));
      break;
  }
  // Names nothing: a DOS tail on the screen, a drive letter in a listing.
  if (listing && listedDriveLetter(name) == 0)
    return end("spt: neither a drive nor a file or directory: " + escapeControls(name) +
               " (see spt --help)");
  return drive(chosen, line, listing, simulated);
}

// The columns of the terminal that standard output is, 0 when it is none: a pipe or a file gets
// every name whole.
size_t outputWidth() {
  if (isatty(STDOUT_FILENO) != 1) return 0;
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return spt::layout::kLastColumn;
}

// --list's table as the command line asks for it, fitted to the terminal it goes to.
spt::TableOptions tableOptions(const spt::CommandLine& line) {
  spt::TableOptions options;
  options.columns = line.columns;
  options.total = line.total;
  options.inodes = line.inodes;
  options.reasons = line.all;
  options.width = outputWidth();
  options.unit = line.unit;
  options.unitGiven = line.unitGiven;
  options.portable = line.portable;
  options.typeColumn = line.printType;
  return options;
}

// A --check that cannot be made: the message ("spt: WHAT (see spt --help)") on standard error,
// the plugin's UNKNOWN line with WHAT on standard output, status 3.
int checkRefused(const std::string& message) {
  printError(message);
  std::string why = message.starts_with("spt: ") ? message.substr(5) : message;
  if (const size_t hint = why.rfind(" (see spt --help)"); hint != std::string::npos)
    why.erase(hint);
  writeOutput(spt::check::unknownLine(why) + "\n");
  return spt::check::kUnknown;
}

// The drives a listing or a check reports, asked once, with the catalog and the machine they
// come from: the simulated PC's (its drives live in it), or the host's; a path on a file system
// without a letter is that file system alone, as its one question found it.
struct AskedDrives {
  std::unique_ptr<spt::Machine> machine;  ///< the simulated PC; null for the host
  std::unique_ptr<spt::DriveCatalog> catalog;
  std::vector<spt::ListedDrive> listed;
};

AskedDrives askDrives(const Chosen& chosen, const spt::DriveSelection& selection,
                      spt::host::HostDrives& drives, std::optional<spt::sim::Profile> profile,
                      std::optional<std::chrono::steady_clock::time_point> deadline) {
  using namespace spt;
  AskedDrives asked;
  if (profile) {
    auto simulated = std::make_unique<sim::SimMachine>(std::move(*profile));
    asked.catalog = std::make_unique<sim::SimCatalog>(*simulated);
    asked.machine = std::move(simulated);
  } else {
    auto hostCatalog = std::make_unique<host::HostCatalog>(drives);
    if (const auto& where = chosen.fileSystem) {
      const CatalogDrive drive =
          host::HostCatalog::described(0, where->mount.target, &where->mount);
      if (selection.includes(drive))
        asked.listed.push_back(hostCatalog->answered(drive, where->place.space));
    }
    asked.catalog = std::move(hostCatalog);
  }
  if (deadline) asked.catalog->setDeadline(*deadline);
  if (!chosen.fileSystem) asked.listed = spt::listDrives(*asked.catalog, selection);
  return asked;
}

// A device's mount point, when the name is a block device: the mount of the file system on it
// that lies nearest the root (the one the drive map keeps, and df shows), "" when none is
// mounted from it. nullopt for any other name. Only a node in a memory file system (/dev) is
// looked at here, which cannot hang; the name's own lookup is the helper's, within its bound.
std::optional<std::string> deviceMountPoint(const std::string& name,
                                            spt::host::HostDrives& drives) {
  using Kind = spt::host::PathDrive::Kind;
  if (!name.starts_with("/dev/")) return std::nullopt;
  const spt::host::PathDrive where = drives.locate(name);
  if (where.kind != Kind::kDrive && where.kind != Kind::kUnlettered) return std::nullopt;
  const std::string& type = where.mount.fsType;
  if (type != "devtmpfs" && type != "tmpfs") return std::nullopt;
  struct stat node {};
  if (stat(where.place.path.c_str(), &node) != 0 || !S_ISBLK(node.st_mode)) return std::nullopt;
  const auto rank = [](const spt::host::MountEntry& m) {
    return std::tuple(std::count(m.target.begin(), m.target.end(), '/') - (m.target == "/"),
                      m.root != "/", m.target);
  };
  const spt::host::MountEntry* best = nullptr;
  for (const spt::host::MountEntry& m : drives.mounts()) {
    // By the device number; by the source for a file system whose number is its own (btrfs).
    if (m.device != uint64_t(node.st_rdev) && m.source != where.place.path && m.source != name)
      continue;
    if (best == nullptr || rank(m) < rank(*best)) best = &m;
  }
  return best != nullptr ? best->target : std::string();
}

AskedDrives hungPathDrive(const spt::CommandLine& line, const Chosen& chosen,
                          const spt::DriveSelection& selection, spt::host::DirectoryDrives& drives);

// What one path of a check (-p PATH or an argument) names, asked: its drive or file system,
// one that does not answer (not ready, by the mount that holds the path, as a listing has it),
// or the refusal that ends the check.
struct NamedCheck {
  std::optional<spt::ListedDrive> drive;
  std::optional<std::string> refusal;
};

NamedCheck checkedPath(const std::string& path, spt::host::HostDrives& drives,
                       spt::DriveCatalog& catalog, const std::vector<spt::CatalogDrive>& names,
                       bool simulated) {
  using namespace spt;
  const auto refused = [](const std::string& why) { return NamedCheck{std::nullopt, why}; };
  std::string name(argumentName(path));
  // An empty word (a definition's macro left empty, say) names nothing: said as such.
  if (name.empty()) return refused("spt: an empty word names no drive or path");
  if (!simulated) {
    if (const std::optional<std::string> mount = deviceMountPoint(name, drives)) {
      if (mount->empty())
        return refused("spt: " + escapeControls(name) +
                       ": no file system is mounted from this device");
      name = *mount;
    }
  }
  CommandLine one;
  one.action = Action::kCheck;
  one.argument = name;
  one.reading = checkedPathReading(name);
  const Chosen chosen = chooseDrive(one, drives, simulated);
  if (chosen.noAnswer) {
    // Not ready, as a drive that does not answer is: CRITICAL, under the label of the mount that
    // holds the path, which it has when it answers, and checked once beside that mount.
    // The empty selection takes every drive: the one row is there.
    return {std::move(hungPathDrive(one, chosen, DriveSelection{}, drives).listed.at(0)),
            std::nullopt};
  }
  if (chosen.refusal) return refused(*chosen.refusal);
  std::optional<ListedDrive> entry;
  if (const auto& where = chosen.fileSystem) {
    entry = catalog.answered(host::HostCatalog::described(0, where->mount.target, &where->mount),
                             where->place.space);
  } else {
    const auto drive = std::find_if(names.begin(), names.end(), [&](const CatalogDrive& d) {
      return d.letter == chosen.letter;
    });
    if (drive != names.end()) entry = catalog.ask(*drive);
    if (!entry) return refused("spt: no drive " + escapeControls(path));
  }
  if (check::countsNoSpace(*entry))
    return refused("spt: " + escapeControls(name) + " is on " +
                   escapeControls(entry->drive.directory) + " (" +
                   escapeControls(entry->drive.type) + "), which counts no space");
  return {entry, std::nullopt};
}

// --check: the drives' free space as a monitoring plugin reports it. Nothing is drawn, no key is
// read, no control file is read; every fault of the command line or the environment is UNKNOWN.
// The whole check keeps within its timeout: no drive question waits past it.
int runCheck(const spt::CommandLine& line) {
  using namespace spt;
  const check::Request& request = line.check;
  const auto deadline = std::chrono::steady_clock::now() + check::questionTime(request.timeout);
  host::HostDriveOptions driveOptions = host::HostDriveOptions::fromEnvironment();
  // The check asks only what it reports: no label, and the working directory's file system
  // only beside a path it names; for the default set the mount table's word stands for it.
  driveOptions.askWorkingDirectory =
      std::any_of(request.steps.begin(), request.steps.end(),
                  [](const check::Step& s) { return s.kind == check::Step::Kind::kPath; });
  host::HostDrives drives(driveOptions);
  drives.setDeadline(deadline);
  if (!drives.messages().empty()) {
    printEnvironmentMessages(drives.messages());
    writeOutput(check::unknownLine("faulty entries in SPACETAB_DRIVES") + "\n");
    return check::kUnknown;
  }
  std::optional<sim::Profile> profile;
  if (const char* machineFile = std::getenv("SPACETAB_MACHINE"); machineFile && *machineFile) {
    sim::ParsedProfile parsed = readProfile(machineFile, drives);
    if (!parsed) return checkRefused(parsed.error);
    profile = std::move(parsed.profile);
  }
  if (const auto refusal = drivesRefusal(drives); refusal && !profile)
    return checkRefused(*refusal);
  const bool simulated = profile.has_value();
  std::unique_ptr<sim::SimMachine> machine;
  std::unique_ptr<DriveCatalog> catalog;
  if (profile) {
    machine = std::make_unique<sim::SimMachine>(std::move(*profile));
    catalog = std::make_unique<sim::SimCatalog>(*machine);
  } else {
    catalog = std::make_unique<host::HostCatalog>(drives);
  }
  catalog->setDeadline(deadline);
  catalog->leaveOutLabels();  // the check shows none
  const std::vector<CatalogDrive> names = catalog->drives();
  DriveSelection selection;
  selection.types = line.types;
  selection.excludedTypes = line.excludedTypes;
  const bool selects =
      std::any_of(request.steps.begin(), request.steps.end(),
                  [](const check::Step& s) { return s.kind == check::Step::Kind::kSelect; });
  // Named, a drive or a path is checked whatever it is; a path by the file system that holds it.
  std::vector<ListedDrive> named;
  if (!simulated) {
    std::vector<std::string> paths;
    for (const check::Step& step : request.steps)
      if (step.kind == check::Step::Kind::kPath) paths.emplace_back(argumentName(step.text));
    drives.expectPaths(paths);
    // The default set's questions go out with the paths', so that a path and a drive of the set
    // that do not answer cost one bound together, not one after the other.
    if (request.remaining || selects) {
      std::vector<CatalogDrive> rows;
      std::copy_if(names.begin(), names.end(), std::back_inserter(rows),
                   [&](const CatalogDrive& d) { return selection.includes(d); });
      catalog->willAsk(rows);
    }
  }
  for (const check::Step& step : request.steps) {
    if (step.kind != check::Step::Kind::kPath) continue;
    NamedCheck one = checkedPath(step.text, drives, *catalog, names, simulated);
    if (one.refusal) return checkRefused(*one.refusal);
    named.push_back(std::move(*one.drive));
  }
  std::vector<ListedDrive> defaults;
  if (request.remaining || selects) defaults = listDrives(*catalog, selection);
  check::Plan plan = check::planCheck(request, named, defaults);
  if (!plan.error.empty()) return checkRefused("spt: " + plan.error);
  // The types hold for the named ones too; one that did not answer is checked whatever it is.
  std::erase_if(plan.items, [&](const check::Item& item) {
    return item.drive.figures.state == CatalogFigures::State::kReady && !item.notFound &&
           !selection.includes(item.drive.drive);
  });
  for (const std::string& message : host::takeDeferredMessages())
    printError(message);
  std::vector<ListedDrive> asked;
  for (const check::Item& item : plan.items)
    asked.push_back(item.drive);
  if (!simulated && noDriveAsked(drives, asked)) {
    const std::string why =
        host::failureMessage("cannot start the file-system helper", drives.helperStartFailure());
    writeOutput(check::unknownLine(why.substr(5)) + "\n");
    return check::kUnknown;
  }
  if (plan.items.empty()) return checkRefused("spt: no drive to check");
  const check::Result result = check::checkItems(plan.items, request);
  if (writeOutput(result.line + "\n") != 0) return check::kUnknown;
  return result.status;
}

// A path into a file system that does not answer, for a listing: when the path's own names did
// not answer, or it names a mount point, the file system that holds it by name (with the
// automatic map the mount, lettered or not; with a drive list the drive whose directory holds
// it); when its names were found and what they lead to did not answer (a symbolic link led on),
// a row of the path itself. Not ready as a drive that does not answer is; nothing more is asked.
AskedDrives hungPathDrive(const spt::CommandLine& line, const Chosen& chosen,
                          const spt::DriveSelection& selection,
                          spt::host::DirectoryDrives& drives) {
  using namespace spt;
  AskedDrives asked;
  auto catalog = std::make_unique<host::HostCatalog>(drives);
  const std::string name(argumentName(line.argument));
  const std::string path = host::normalizeDirectory(
      name.starts_with('/') ? name : drives.workingDirectory() + "/" + name);
  ListedDrive hung;
  hung.drive.directory = path;
  std::vector<CatalogDrive> named = catalog->drives();
  if (drives.automaticMap()) {
    const host::MountEntry* mount = drives.mountIndex().holding(path);
    // A mount point is found by its name, and it is what does not answer.
    if (mount != nullptr && chosen.nameFound && host::normalizeDirectory(mount->target) != path)
      mount = nullptr;
    if (mount != nullptr) {
      const std::string target = host::normalizeDirectory(mount->target);
      const auto same = [&](const CatalogDrive& d) { return d.directory == target; };
      const auto lettered = std::find_if(named.begin(), named.end(), same);
      hung.drive =
          lettered != named.end() ? *lettered : host::HostCatalog::described(0, target, mount);
    }
  } else if (const std::optional<size_t> holding = drivesHolding(named, path);
             holding && !chosen.nameFound) {
    hung.drive = named[*holding];
  }
  hung.figures.state = CatalogFigures::State::kNotReady;
  hung.figures.dosError = errc::kNotReady;
  if (selection.includes(hung.drive)) asked.listed.push_back(std::move(hung));
  asked.catalog = std::move(catalog);
  return asked;
}

// --list and --json: no screen, no control file; the drives of the map (or of the simulated PC)
// and, for JSON, the panel's facts.
int listDrives(const spt::CommandLine& line, const Chosen& chosen, spt::host::HostDrives& drives,
               std::optional<spt::sim::Profile> profile) {
  using namespace spt;
  host::HostTicks::Options tickOptions;
  if (profile) tickOptions.startTick = profile->startTick;
  const bool simulated = profile.has_value();
  DriveSelection selection;
  selection.onlyLetter = chosen.letter;
  selection.types = line.types;
  selection.excludedTypes = line.excludedTypes;
  selection.leftOutToo = line.all;
  selection.localOnly = line.local;
  AskedDrives asked = chosen.noAnswer
                          ? hungPathDrive(line, chosen, selection, drives)
                          : askDrives(chosen, selection, drives, std::move(profile), std::nullopt);
  std::vector<ListedDrive>& listed = asked.listed;
  if (line.sortColumn) sortDrives(listed, *line.sortColumn);
  if (!simulated && noDriveAsked(drives, listed)) return spt::kUsageErrorStatus;
  if (listed.empty()) {
    return badUsage(chosen.letter != 0 ? std::string("spt: no drive ") + chosen.letter + ":"
                                       : std::string("spt: no drive to list"));
  }
  if (line.action == Action::kList) return writeOutput(listTable(listed, tableOptions(line)));
  // The panel's facts: the simulated PC's, or the host's.
  std::unique_ptr<Machine> hostMachine;
  if (!asked.machine) {
    host::HostMachineOptions machineOptions;
    machineOptions.colour =
        host::HostTerminal::fromEnvironment().profile.colours != host::ColourMode::kNone;
    hostMachine = std::make_unique<host::HostMachine>(drives, machineOptions);
  }
  host::HostTicks ticks(tickOptions);
  host::HostFileSystem files(drives);
  const SystemFacts facts = panelFacts(asked.machine ? *asked.machine : *hostMachine, ticks, files);
  return writeOutput(jsonDocument(listed, asked.catalog->currentDrive(),
                                  asked.catalog->currentDirectory(), facts));
}

// The screen: the only mode that takes a terminal, so the only one with the signal thread, the
// display and the timer, and only when it does take one. A run that draws on no terminal and
// changes no mode (a listing, a check, the screen's text into a pipe) needs none of them: a
// signal ends it by its default action, with nothing to give back.
int showScreen(const std::string& tail, spt::host::HostDrives& drives,
               std::optional<spt::sim::Profile> profile) {
  using namespace spt;
  const host::HostTerminal::Options terminalOptions = host::HostTerminal::fromEnvironment();
  // Before any other thread: every thread started later leaves the signals to this one.
  std::optional<host::SignalThread> signals;
  if (terminalOptions.touchesATerminal()) signals.emplace();

  VideoMemory video;
  host::HostTerminal::Options attached = terminalOptions;
  if (signals) attached.signals = &*signals;  // before the terminal changes a mode
  host::HostTerminal terminal(video, attached);

  host::HostTicks::Options tickOptions;
  if (profile) tickOptions.startTick = profile->startTick;
  host::HostTicks clock(tickOptions);
  // What the main flow wrote is drawn before it waits, not at the next frame time.
  clock.setBeforeWaiting([&terminal] { terminal.showNow(); });
  // Nobody watches a screen that is not drawn live: no pause takes time, no key is read.
  const bool watched = terminalOptions.profile.terminal;
  host::UnwatchedTicks instantTicks(clock);
  NoKeyboard noKeys;
  TickSource& ticks = watched ? static_cast<TickSource&>(clock) : instantTicks;
  Keyboard& keyboard = watched ? terminal.keyboard() : static_cast<Keyboard&>(noKeys);

  std::unique_ptr<Machine> machine;
  if (profile) {
    machine = std::make_unique<sim::SimMachine>(std::move(*profile));
  } else {
    host::HostMachineOptions machineOptions;
    machineOptions.colour = terminal.colour();
    machine = std::make_unique<host::HostMachine>(drives, machineOptions);
  }
  host::HostFileSystem files(drives);
  host::HostEnvironment environment;

  Platform platform{*machine, ticks, keyboard, terminal, video, files, environment, terminal};
  const RunResult result = runProgram(platform, tail);
  if (signals) signals->attach(nullptr);
  for (const std::string& message : host::takeDeferredMessages())
    printError(message);
  if (!result.fatalReport.empty()) printError(result.fatalReport);
  if (const std::string small = terminal.smallTerminalMessage(); !small.empty()) printError(small);
  // The screen or its text could not be written (a full disk): no figure to trust.
  if (const int error = terminal.outputError()) {
    printError(host::failureMessage("write error", error));
    return kWriteErrorStatus;
  }
  return result.exitStatus;
}

int run(const spt::CommandLine& line) {
  using namespace spt;
  const host::HostDriveOptions driveOptions = host::HostDriveOptions::fromEnvironment();
  host::HostDrives drives(driveOptions);
  std::optional<sim::Profile> profile;
  if (const char* machineFile = std::getenv("SPACETAB_MACHINE"); machineFile && *machineFile) {
    sim::ParsedProfile parsed = readProfile(machineFile, drives);
    if (!parsed) {
      printError(parsed.error);
      return kBadProfileStatus;
    }
    profile = std::move(parsed.profile);
  }
  if (const auto refusal = drivesRefusal(drives); refusal && !profile) {
    printError(*refusal);
    return kUsageErrorStatus;
  }
  // Said before the terminal takes the screen, so that they stay readable.
  printEnvironmentMessages(drives.messages());

  // A path argument stands for the drive of the file system that holds it.
  const Chosen chosen = chooseDrive(line, drives, profile.has_value());
  const bool listing = line.action == Action::kList || line.action == Action::kJson;
  // A listing shows a path that does not answer as its file system, not ready.
  if (chosen.refusal && !(listing && chosen.noAnswer)) return badUsage(*chosen.refusal);
  if (listing) return listDrives(line, chosen, drives, std::move(profile));
  return showScreen(chosen.tail, drives, std::move(profile));
}

}  // namespace

int main(int argc, char** argv) {
  spt::host::openMissingStandardDescriptors();
  spt::host::applyLocale();  // before any thread: what the output may hold
  // One heap for all threads: the display and timer threads allocate little, and a heap of their
  // own would cost each a 64 M mapping and its first page faults.
  mallopt(M_ARENA_MAX, 1);
  const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  const spt::CommandLine line = spt::parseArguments(arguments);
  switch (line.action) {
    case spt::Action::kBadUsage:
      return line.errorStatus == spt::check::kUnknown ? checkRefused(line.error)
                                                      : badUsage(line.error);
    case spt::Action::kVersion:
      return writeOutput(std::string(spt::texts::kTitle) + " " + std::string(spt::texts::kVersion) +
                         "\n");
    case spt::Action::kUsage:
      return writeOutput(spt::usageText());
    default:
      break;
  }
  try {
    const int status = line.action == spt::Action::kCheck ? runCheck(line) : run(line);
    // Whatever the run's path left unsaid (a helper that could not start, on a path that ended
    // early), said once.
    for (const std::string& message : spt::host::takeDeferredMessages())
      printError(message);
    return status;
  } catch (const std::exception& error) {
    for (const std::string& message : spt::host::takeDeferredMessages())
      printError(message);
    if (line.action == spt::Action::kCheck)
      return checkRefused(std::string("spt: ") + spt::escapeControls(error.what()));
    printError(std::string("spt: ") + error.what());
    return spt::kTrapFailureStatus;
  }
}
