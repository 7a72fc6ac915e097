// --list and --json: the drives of the map (or of the simulated PC) as df's table or as one JSON
// document with the panel's facts. No screen, no control file.
#include <sys/ioctl.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "driver/df_table.h"
#include "driver/entry/asked_drives.h"
#include "driver/entry/chosen_drive.h"
#include "driver/entry/modes.h"
#include "driver/entry/streams.h"
#include "driver/json_report.h"
#include "platform/host/machine/host_files.h"
#include "platform/host/machine/host_machine.h"
#include "platform/host/terminal/host_ticks.h"
#include "platform/host/terminal/terminal.h"
#include "platform/run_time_error.h"
#include "platform/screen_layout.h"
#include "sysinfo/panel_facts.h"

namespace spt::entry {
namespace {

// The columns of the terminal that standard output is, 0 when it is none: a pipe or a file gets
// every name whole.
size_t outputWidth() {
  if (isatty(STDOUT_FILENO) != 1) return 0;
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return layout::kLastColumn;
}

// --list's table as the command line asks for it, fitted to the terminal it goes to.
TableOptions tableOptions(const CommandLine& line) {
  TableOptions options;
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

// --list and --json: no screen, no control file; the drives of the map (or of the simulated PC)
// and, for JSON, the panel's facts.
int listChosen(const CommandLine& line, const Chosen& chosen, host::HostDrives& drives,
               std::optional<sim::Profile> profile) {
  host::HostTicks::Options tickOptions;
  if (profile) tickOptions.startTick = profile->startTick;
  const bool simulated = profile.has_value();
  DriveSelection selection;
  selection.onlyLetter = chosen.letter;
  selection.types = line.types;
  selection.excludedTypes = line.excludedTypes;
  selection.leftOutToo = line.all;
  selection.localOnly = line.local;
  AskedDrives asked = chosen.noAnswer ? hungPathDrive(line, chosen, selection, drives)
                                      : askDrives(chosen, selection, drives, std::move(profile),
                                                  line.action != Action::kList);
  std::vector<ListedDrive>& listed = asked.listed;
  if (line.sortColumn) sortDrives(listed, *line.sortColumn);
  if (!simulated && noDriveAsked(drives, listed)) return kUsageErrorStatus;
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
  // Written as it is made: over many mounts the document is the run's largest block.
  OutputPieces out;
  writeJsonDocument(listed, asked.catalog->currentDrive(), asked.catalog->currentDirectory(), facts,
                    [&](std::string_view piece) { out.write(piece); });
  return out.finish();
}

}  // namespace

int runListing(const CommandLine& line, HostSetUp& host) {
  if (const std::optional<int> ended = setUpEnds(host)) return *ended;
  const Chosen chosen = chooseDrive(line, *host.drives, host.simulated());
  // A listing shows a path that does not answer as its file system, not ready.
  if (chosen.refusal && !chosen.noAnswer) return badUsage(*chosen.refusal);
  return listChosen(line, chosen, *host.drives, std::move(host.profile));
}

}  // namespace spt::entry
