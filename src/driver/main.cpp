// Entry point: reads the arguments, builds the platform (the Linux host, or a simulated PC that
// SPACETAB_MACHINE describes, under the host's terminal, clock, files and environment) and runs
// the program once. The only place above the platform that prints or reads the environment.
#include <malloc.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "driver/command_line.h"
#include "driver/drive_listing.h"
#include "driver/program.h"
#include "driver/texts.h"
#include "platform/host/drives/host_catalog.h"
#include "platform/host/machine/host_files.h"
#include "platform/host/machine/host_machine.h"
#include "platform/host/shared/messages.h"
#include "platform/host/terminal/host_ticks.h"
#include "platform/host/terminal/signals.h"
#include "platform/host/terminal/terminal.h"
#include "platform/host/terminal/unwatched.h"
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
  if (std::fflush(stdout) == 0 && written) return 0;
  const int error = errno;
  if (error == EPIPE && spt::host::endsTheProgram(SIGPIPE)) spt::host::endBySignal(SIGPIPE);
  printError(spt::host::failureMessage("write error", error != 0 ? error : EIO));
  return spt::kTrapFailureStatus;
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

// --list and --json: no screen, no control file; the drives of the map (or of the simulated PC)
// and, for JSON, the panel's facts.
int listDrives(const spt::CommandLine& line, char onlyLetter, spt::host::HostDrives& drives,
               std::optional<spt::sim::Profile> profile, bool automaticMap) {
  using namespace spt;
  std::unique_ptr<Machine> machine;
  std::unique_ptr<DriveCatalog> catalog;
  host::HostTicks::Options tickOptions;
  if (profile) {
    tickOptions.startTick = profile->startTick;
    auto simulated = std::make_unique<sim::SimMachine>(std::move(*profile));
    catalog = std::make_unique<sim::SimCatalog>(*simulated);
    machine = std::move(simulated);
  } else {
    host::HostMachineOptions machineOptions;
    machineOptions.colour =
        host::HostTerminal::fromEnvironment().profile.colours != host::ColourMode::kNone;
    machine = std::make_unique<host::HostMachine>(drives, machineOptions);
    catalog = std::make_unique<host::HostCatalog>(
        drives, automaticMap ? drives.mounts() : host::readMountTable("/proc/self/mountinfo"),
        automaticMap);
  }
  const std::vector<ListedDrive> listed = spt::listDrives(*catalog, onlyLetter);
  if (listed.empty()) {
    return badUsage(onlyLetter != 0 ? std::string("spt: no drive ") + onlyLetter + ":"
                                    : std::string("spt: no drive to list"));
  }
  if (line.action == Action::kList) return writeOutput(listTable(listed));
  host::HostTicks ticks(tickOptions);
  host::HostFileSystem files(drives);
  const PanelFacts facts = panelFacts(*machine, ticks, files);
  return writeOutput(
      jsonDocument(listed, catalog->currentDrive(), catalog->currentDirectory(), facts));
}

// The screen: the only mode that takes a terminal, so the only one with the signal thread, the
// display and the timer, and only when it does take one. A run that draws on no terminal and
// changes no mode (a listing, the screen's text into a pipe) needs none of them: a signal ends
// it by its default action, with nothing to give back.
int showScreen(const std::string& tail, spt::host::HostDrives& drives,
               std::optional<spt::sim::Profile> profile) {
  using namespace spt;
  const host::HostTerminal::Options terminalOptions = host::HostTerminal::fromEnvironment();
  // Before any other thread: every thread started later leaves the signals to this one.
  std::optional<host::SignalThread> signals;
  if (terminalOptions.touchesATerminal()) signals.emplace();

  VideoMemory video;
  host::HostTerminal terminal(video, terminalOptions);
  if (signals) signals->attach(&terminal);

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
  // The screen or its text could not be written (a full disk): no figure to trust.
  if (const int error = terminal.outputError()) {
    printError(host::failureMessage("write error", error));
    return kTrapFailureStatus;
  }
  return result.exitStatus;
}

int run(const spt::CommandLine& line) {
  using namespace spt;
  std::optional<sim::Profile> profile;
  if (const char* machineFile = std::getenv("SPACETAB_MACHINE"); machineFile && *machineFile) {
    sim::ParsedProfile parsed = sim::loadProfile(machineFile);
    if (!parsed) {
      printError(parsed.error);
      return sim::kBadProfileStatus;
    }
    profile = std::move(parsed.profile);
  }

  const host::HostDriveOptions driveOptions = host::HostDriveOptions::fromEnvironment();
  host::HostDrives drives(driveOptions);
  // Said before the terminal takes the screen, so that they stay readable.
  printEnvironmentMessages(drives.messages());

  // A path argument stands for the drive whose directory holds it.
  const bool listing = line.action == Action::kList || line.action == Action::kJson;
  std::string tail = line.argument;
  char onlyLetter = 0;
  if (line.maybePath) {
    const host::HostDrives::PathDrive place = drives.driveHolding(line.argument);
    if (place.directory && place.drive == 0)
      return badUsage("spt: " + escapeControls(line.argument) +
                      " lies on no drive (spt --list shows which directory each letter is)");
    if (place.directory) {
      onlyLetter = char('A' + place.drive - 1);
      tail = std::string(1, onlyLetter) + ":";
    }
  }
  if (listing) {
    if (!line.argument.empty() && onlyLetter == 0) {
      onlyLetter = listedDriveLetter(line.argument);
      if (onlyLetter == 0)
        return badUsage("spt: neither a drive nor a directory: " + escapeControls(line.argument) +
                        " (see spt --help)");
    }
    return listDrives(line, onlyLetter, drives, std::move(profile), !driveOptions.driveList);
  }
  return showScreen(tail, drives, std::move(profile));
}

}  // namespace

int main(int argc, char** argv) {
  spt::host::openMissingStandardDescriptors();
  // One heap for all threads: the display and timer threads allocate little, and a heap of their
  // own would cost each a 64 M mapping and its first page faults.
  mallopt(M_ARENA_MAX, 1);
  const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  const spt::CommandLine line = spt::parseArguments(arguments);
  switch (line.action) {
    case spt::Action::kBadUsage:
      return badUsage(line.error);
    case spt::Action::kVersion:
      return writeOutput(std::string(spt::texts::kTitle) + " " + std::string(spt::texts::kVersion) +
                         "\n");
    case spt::Action::kUsage:
      return writeOutput(spt::usageText());
    default:
      break;
  }
  try {
    return run(line);
  } catch (const std::exception& error) {
    for (const std::string& message : spt::host::takeDeferredMessages())
      printError(message);
    printError(std::string("spt: ") + error.what());
    return spt::kTrapFailureStatus;
  }
}
