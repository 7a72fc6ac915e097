// --check: the drives' free space as a monitoring plugin reports it, within its timeout.
#include <algorithm>
#include <chrono>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "driver/check.h"
#include "driver/entry/asked_drives.h"
#include "driver/entry/check_paths.h"
#include "driver/entry/modes.h"
#include "driver/entry/streams.h"
#include "platform/host/drives/host_catalog.h"
#include "platform/host/shared/messages.h"
#include "platform/sim/sim_catalog.h"
#include "platform/sim/sim_machine.h"

namespace spt::entry {

// A --check that cannot be made: the message ("spt: WHAT (see spt --help)") on standard error,
// the plugin's UNKNOWN line with WHAT on standard output, status 3.
int checkRefused(const std::string& message) {
  sayError(message);
  std::string why = message.starts_with("spt: ") ? message.substr(5) : message;
  if (const size_t hint = why.rfind(" (see spt --help)"); hint != std::string::npos)
    why.erase(hint);
  writeOutput(check::unknownLine(why) + "\n");
  return check::kUnknown;
}

void prepareCheck(const CommandLine& line, HostSetUpOptions& options) {
  const check::Request& request = line.check;
  options.deadline = std::chrono::steady_clock::now() + check::questionTime(request.timeout);
  // The check asks only what it reports: no label, and the working directory's file system
  // only beside a path it names; for the default set the mount table's word stands for it.
  options.drives.askWorkingDirectory =
      std::any_of(request.steps.begin(), request.steps.end(),
                  [](const check::Step& s) { return s.kind == check::Step::Kind::kPath; });
  options.entriesEndTheRun = true;
}

// Nothing is drawn, no key is read, no control file is read; every fault of the command line or
// the environment is UNKNOWN. The whole check keeps within its timeout: no drive question waits
// past it.
int runCheck(const CommandLine& line, HostSetUp& host) {
  const check::Request& request = line.check;
  host::HostDrives& drives = *host.drives;
  if (!host.entryMessages.empty()) {
    sayEnvironmentMessages(host.entryMessages);
    writeOutput(check::unknownLine("faulty entries in SPACETAB_DRIVES") + "\n");
    return check::kUnknown;
  }
  if (host.profileError) return checkRefused(*host.profileError);
  if (host.refusal) return checkRefused(*host.refusal);
  const auto deadline = *host.deadline;
  const bool simulated = host.simulated();
  std::unique_ptr<sim::SimMachine> machine;
  std::unique_ptr<DriveCatalog> catalog;
  if (host.profile) {
    machine = std::make_unique<sim::SimMachine>(std::move(*host.profile));
    catalog = std::make_unique<sim::SimCatalog>(*machine);
  } else {
    catalog = std::make_unique<host::HostCatalog>(drives);
  }
  catalog->setDeadline(deadline);
  catalog->leaveOutLabels();   // the check shows none
  catalog->leaveOutOptions();  // nor the mount options
  std::vector<CatalogDrive> names = catalog->drives();
  DriveSelection selection;
  selection.types = line.types;
  selection.excludedTypes = line.excludedTypes;
  const bool selects =
      std::any_of(request.steps.begin(), request.steps.end(),
                  [](const check::Step& s) { return s.kind == check::Step::Kind::kSelect; });
  const bool withDefaults = request.remaining || selects;
  // Without -t or -X every name is of the set: the names themselves are its rows.
  const bool everyType = selection.types.empty() && selection.excludedTypes.empty();
  // Named, a drive or a path is checked whatever it is; a path by the file system that holds it.
  std::vector<ListedDrive> named;
  if (!simulated) {
    std::vector<std::string> paths;
    for (const check::Step& step : request.steps)
      if (step.kind == check::Step::Kind::kPath) paths.emplace_back(argumentName(step.text));
    drives.expectPaths(paths);
    // The default set's questions go out with the paths', so that a path and a drive of the set
    // that do not answer cost one bound together, not one after the other.
    if (withDefaults) {
      if (everyType) {
        catalog->willAsk(names);
      } else {
        std::vector<CatalogDrive> rows;
        std::copy_if(names.begin(), names.end(), std::back_inserter(rows),
                     [&](const CatalogDrive& d) { return selection.includes(d); });
        catalog->willAsk(rows);
      }
    }
  }
  for (const check::Step& step : request.steps) {
    if (step.kind != check::Step::Kind::kPath) continue;
    NamedCheck one = checkedPath(step.text, drives, *catalog, names, simulated);
    if (one.refusal) return checkRefused(*one.refusal);
    named.push_back(std::move(*one.drive));
  }
  // The default set, asked once each from the names already had (the host's questions expected
  // above). Each name moves into its row, asked in place: over many mounts a list of the names
  // beside the rows would add to the peak. A drive that has gone since it was named is left
  // out, and the type is taken again from the answer, as a listing does.
  std::vector<ListedDrive> defaults;
  if (withDefaults) {
    defaults.reserve(names.size());
    for (CatalogDrive& drive : names) {
      if (!everyType && !selection.includes(drive)) continue;
      drive.leftOut = std::string();  // the check gives no reason a drive has no letter
      defaults.push_back({std::move(drive), {}});
    }
  }
  names.clear();
  names.shrink_to_fit();
  size_t kept = 0;
  for (ListedDrive& row : defaults) {
    std::optional<ListedDrive> entry = catalog->ask(row.drive);
    if (entry && selection.includes(entry->drive)) defaults[kept++] = std::move(*entry);
  }
  defaults.resize(kept);
  // The default set moves into the plan, which its items point into.
  check::Plan plan = check::planCheck(request, named, std::move(defaults));
  if (!plan.error.empty()) return checkRefused("spt: " + plan.error);
  // The types hold for the named ones too; one that did not answer is checked whatever it is.
  std::erase_if(plan.items, [&](const check::Item& item) {
    return item.drive->figures.state == CatalogFigures::State::kReady && !item.notFound &&
           !selection.includes(item.drive->drive);
  });
  sayDeferredMessages();
  const auto noneAsked = [&] {
    if (simulated || drives.helperStartFailure() == 0) return false;
    return std::none_of(plan.items.begin(), plan.items.end(), [](const check::Item& item) {
      return item.drive->figures.state != CatalogFigures::State::kNotReady;
    });
  };
  if (noneAsked()) {
    const std::string why =
        host::failureMessage("cannot start the file-system helper", drives.helperStartFailure());
    writeOutput(check::unknownLine(why.substr(5)) + "\n");
    return check::kUnknown;
  }
  if (plan.items.empty()) return checkRefused("spt: no drive to check");
  check::Result result = check::checkItems(plan.items, request);
  result.line += '\n';  // within the line's reservation: no copy of it
  if (writeOutput(result.line) != 0) return check::kUnknown;
  return result.status;
}

}  // namespace spt::entry
