// The argument's resolution to a drive: a drive letter, a path the file system is asked about,
// or the current drive, as the screen, a listing or a check reads it; or the refusal that ends
// the run.
#pragma once

#include <optional>
#include <string>

#include "driver/command_line.h"
#include "platform/host/drives/host_drives.h"

namespace spt::entry {

// What the argument stands for once the file system has been asked: a DOS tail for the screen,
// a drive or a file system without a letter for a listing, or the end of the run.
struct Chosen {
  std::optional<std::string> refusal;  ///< the run ends here, with this message
  bool noAnswer =
      false;  ///< refused because the path leads into a file system that does not answer
  bool nameFound = false;  ///< noAnswer: the name itself was found (a link led on, say)
  std::string tail;        ///< the screen's DOS tail
  char letter = 0;         ///< a listing of that drive alone
  std::optional<host::PathDrive> fileSystem;  ///< a listing of that file system alone
};

/// The argument of the command line resolved; a listing's and a check's (Action kList, kJson,
/// kCheck) to a drive or a file system without a letter, the screen's to its DOS tail.
Chosen chooseDrive(const CommandLine& line, host::HostDrives& drives, bool simulated);

}  // namespace spt::entry
