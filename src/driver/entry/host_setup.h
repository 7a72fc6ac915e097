// The host's set-up, once for every mode: the drives from their options, the simulated PC's
// profile when SPACETAB_MACHINE names one, and what keeps the drives from being reported. The
// modes decide what each fault means for them; nothing here writes.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/host/drives/host_drives.h"
#include "platform/sim/profile_file.h"

namespace spt::entry {

struct HostSetUpOptions {
  host::HostDriveOptions drives;
  /// SPACETAB_MACHINE: the simulated PC's profile; "" for none.
  std::string machineFile;
  /// No drive question waits past it (--check's timeout).
  std::optional<std::chrono::steady_clock::time_point> deadline;
  /// Faulty drive entries end the run before the profile is read (--check).
  bool entriesEndTheRun = false;
};

/// The host as the modes find it. A mode reads the faults in its own order and with its own
/// statuses; the drives are there whatever they say.
struct HostSetUp {
  std::unique_ptr<host::HostDrives> drives;
  /// The complaints about SPACETAB_DRIVES entries, one line each.
  std::vector<std::string> entryMessages;
  /// The profile could not be read or is wrong: its message. Not looked for when the entries
  /// end the run and have faults.
  std::optional<std::string> profileError;
  std::optional<sim::Profile> profile;
  /// Why the host's drives cannot be reported at all (the mount table could not be read), when
  /// no profile stands in for them.
  std::optional<std::string> refusal;
  /// The options' deadline, which the drives keep.
  std::optional<std::chrono::steady_clock::time_point> deadline;

  bool simulated() const { return profile.has_value(); }
};

HostSetUp setUpHost(HostSetUpOptions options);

/// The screen's and the listings' answer to the set-up's faults: the status that ends the run
/// (a profile's fault, the drives that cannot be reported), said; nullopt to go on, once the
/// drive entries' messages are said, before any terminal is taken so that they stay readable.
std::optional<int> setUpEnds(const HostSetUp& host);

}  // namespace spt::entry
