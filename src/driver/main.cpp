// Entry point: reads the arguments, sets the host up once (the drives, and the simulated PC that
// SPACETAB_MACHINE describes) and hands it to the mode the arguments ask for (src/driver/entry/).
// With entry/, the only place above the platform that prints or reads the environment.
#include <malloc.h>

#include <cstdlib>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "driver/command_line.h"
#include "driver/entry/host_setup.h"
#include "driver/entry/modes.h"
#include "driver/entry/streams.h"
#include "driver/exit_status.h"
#include "driver/texts.h"
#include "platform/host/drives/host_drives.h"
#include "platform/host/shared/locale.h"
#include "platform/host/shared/standard_descriptors.h"
#include "platform/text.h"

namespace {

int runMode(const spt::CommandLine& line, spt::entry::HostSetUp& host) {
  using namespace spt;
  switch (line.action) {
    case Action::kCheck:
      return entry::runCheck(line, host);
    case Action::kList:
    case Action::kJson:
      return entry::runListing(line, host);
    default:
      return entry::runScreen(line, host);
  }
}

}  // namespace

int main(int argc, char** argv) {
  using namespace spt;
  host::openMissingStandardDescriptors();
  host::applyLocale();  // before any thread: what the output may hold
  // One heap for all threads: the display and timer threads allocate little, and a heap of their
  // own would cost each a 64 M mapping and its first page faults.
  mallopt(M_ARENA_MAX, 1);
  const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  const CommandLine line = parseArguments(arguments);
  const bool checking = line.action == Action::kCheck;
  switch (line.action) {
    case Action::kBadUsage:
      return line.errorStatus == check::kUnknown ? entry::checkRefused(line.error)
                                                 : entry::badUsage(line.error);
    case Action::kVersion:
      return entry::writeOutput(std::string(texts::kTitle) + " " + std::string(texts::kVersion) +
                                "\n");
    case Action::kUsage:
      return entry::writeOutput(usageText());
    default:
      break;
  }
  int status = kDoneStatus;
  std::optional<std::string> failure;
  try {
    entry::HostSetUpOptions options;
    options.drives = host::HostDriveOptions::fromEnvironment();
    if (const char* machineFile = std::getenv("SPACETAB_MACHINE"))
      options.machineFile = machineFile;
    if (checking) entry::prepareCheck(line, options);
    entry::HostSetUp host = entry::setUpHost(std::move(options));
    status = runMode(line, host);
  } catch (const std::exception& error) {
    failure = error.what();
  }
  // Whatever the mode left unsaid (a helper that could not start, on a path that ended early),
  // said once, before the failure that ended it.
  entry::sayDeferredMessages();
  if (!failure) return status;
  if (checking) return entry::checkRefused("spt: " + escapeControls(*failure));
  entry::sayError("spt: " + *failure);
  return kTrapFailureStatus;
}
