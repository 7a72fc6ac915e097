// The drives a listing or a check reports, asked once: from the simulated PC or the host, a
// path's file system alone, or a path into a file system that does not answer.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "driver/entry/chosen_drive.h"
#include "driver/listing_selection.h"
#include "platform/drive_catalog.h"
#include "platform/machine.h"
#include "platform/sim/profile.h"

namespace spt::entry {

// The drives a listing or a check reports, asked once, with the catalog and the machine they
// come from: the simulated PC's (its drives live in it), or the host's; a path on a file system
// without a letter is that file system alone, as its one question found it.
struct AskedDrives {
  std::unique_ptr<Machine> machine;  ///< the simulated PC; null for the host
  std::unique_ptr<DriveCatalog> catalog;
  std::vector<ListedDrive> listed;
};

/// The selected drives asked: the simulated PC's when there is a profile, else the host's; the
/// chosen file system without a letter alone when there is one. withOptions: the drives named
/// with their mount options, which only --json shows.
AskedDrives askDrives(const Chosen& chosen, const DriveSelection& selection,
                      host::DirectoryDrives& drives, std::optional<sim::Profile> profile,
                      bool withOptions);

// A path into a file system that does not answer, for a listing: when the path's own names did
// not answer, or it names a mount point, the file system that holds it by name (with the
// automatic map the mount, lettered or not; with a drive list the drive whose directory holds
// it); when its names were found and what they lead to did not answer (a symbolic link led on),
// a row of the path itself. Not ready as a drive that does not answer is; nothing more is asked.
AskedDrives hungPathDrive(const CommandLine& line, const Chosen& chosen,
                          const DriveSelection& selection, host::DirectoryDrives& drives);

// The file-system helper could not be started, and no drive listed could be asked without it:
// nothing of them is known. Its message is on its way to standard error.
bool noDriveAsked(const host::HostDrives& drives, const std::vector<ListedDrive>& listed);

}  // namespace spt::entry
