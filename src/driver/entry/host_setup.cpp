// The host's set-up: the drives, then the profile read through them, then the refusal.
#include "driver/entry/host_setup.h"

#include <utility>

#include "driver/entry/streams.h"
#include "driver/exit_status.h"

namespace spt::entry {
namespace {

// The simulated PC's profile, read by the file-system helper within its bound: a file on a mount
// that does not answer, a FIFO or a device named by mistake never stalls the start, and nothing
// but a regular file is opened.
sim::ParsedProfile readProfile(const std::string& path, host::HostPaths& drives) {
  return sim::loadProfile(path, [&drives](const std::string& file, size_t most) {
    host::HostPaths::Text read = drives.readText(file, most);
    return sim::ProfileText{std::move(read.text), std::move(read.reason)};
  });
}

}  // namespace

HostSetUp setUpHost(HostSetUpOptions options) {
  HostSetUp host;
  host.drives = std::make_unique<host::HostDrives>(std::move(options.drives));
  host::HostDrives& drives = *host.drives;
  host.deadline = options.deadline;
  if (options.deadline) drives.setDeadline(*options.deadline);
  host.entryMessages = drives.messages();
  if (options.entriesEndTheRun && !host.entryMessages.empty()) return host;
  if (!options.machineFile.empty()) {
    sim::ParsedProfile parsed = readProfile(options.machineFile, drives);
    if (!parsed) {
      host.profileError = std::move(parsed.error);
      return host;
    }
    host.profile = std::move(parsed.profile);
  }
  if (drives.automaticMap() && !host.profile) host.refusal = drives.mountTableFailure();
  return host;
}

std::optional<int> setUpEnds(const HostSetUp& host) {
  if (host.profileError) {
    sayError(*host.profileError);
    return kBadProfileStatus;
  }
  if (host.refusal) return badUsage(*host.refusal);
  sayEnvironmentMessages(host.entryMessages);
  return std::nullopt;
}

}  // namespace spt::entry
