// A simulated PC's drives as a catalog, asked through the machine as DOS would ask them, the
// label taken out of find-first's form by GETLABEL's rule.
#include "platform/sim/sim_catalog.h"

#include "platform/cp437.h"
#include "platform/dos_services.h"
#include "platform/drive_letters.h"
#include "platform/run_time_error.h"

namespace spt::sim {

std::vector<CatalogDrive> SimCatalog::drives() {
  std::vector<CatalogDrive> out;
  for (int drive = 1; drive <= 26; ++drive) {
    if (machine_.profile().drive(drive) != nullptr) out.push_back({driveLetter(drive), "", ""});
  }
  return out;
}

std::optional<DriveCatalog::Found> SimCatalog::find(const CatalogDrive& drive) {
  return Found{drive, machine_.diskFree(driveOfLetter(drive.letter))};
}

std::optional<std::string> SimCatalog::label(const CatalogDrive& drive) {
  const DosAnswer<std::string> label = machine_.volumeLabel(driveOfLetter(drive.letter));
  if (!label) return std::nullopt;
  return cp437::toUtf8(labelFromFindFirst(*label));
}

char SimCatalog::currentDrive() {
  return driveLetter(machine_.currentDrive());
}

std::string SimCatalog::currentDirectory() {
  const int drive = machine_.currentDrive();
  std::string dir;
  try {
    dir = machine_.currentDirectory(drive).value_or("");
  } catch (const RunTimeError&) {
  }
  return std::string(1, driveLetter(drive)) + ":\\" + cp437::toUtf8(dir);
}

}  // namespace spt::sim
