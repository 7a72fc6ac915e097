// A path argument stands for the drive of the file system that holds it; a drive argument for
// itself. The messages of a refusal are made here, their names escaped.
#include "driver/entry/chosen_drive.h"

#include <string_view>
#include <utility>

#include "platform/drive_letters.h"
#include "platform/host/shared/messages.h"
#include "platform/text.h"

namespace spt::entry {
namespace {

// "PATH is on MOUNTPOINT (TYPE), which has no drive letter": the screen shows drives only.
std::string noLetterMessage(std::string_view path, const host::MountEntry& mount,
                            bool listingHint) {
  const std::string shown = escapeControls(path);
  std::string message = "spt: " + shown + " is on " + escapeControls(mount.target) + " (" +
                        (mount.fsType.empty() ? "unknown type" : escapeControls(mount.fsType)) +
                        "), which has no drive letter";
  if (listingHint) message += "; spt --list " + shown + " shows its space";
  return message;
}

// The argument read as a drive, never as a path: the DOS tail on the screen, its letter in a
// listing (D, D:, d:\work).
Chosen drive(Chosen chosen, const CommandLine& line, bool listing, bool simulated) {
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

}  // namespace

Chosen chooseDrive(const CommandLine& line, host::HostDrives& drives, bool simulated) {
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

}  // namespace spt::entry
