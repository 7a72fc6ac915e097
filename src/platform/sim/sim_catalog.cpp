// A simulated PC's drives as a catalog, asked through the machine as DOS would ask them, the
// label taken out of find-first's form by GETLABEL's rule.
#include "platform/sim/sim_catalog.h"

#include "platform/cp437.h"
#include "platform/dos_services.h"
#include "platform/run_time_error.h"

namespace spt::sim {

std::vector<CatalogDrive> SimCatalog::drives() {
  std::vector<CatalogDrive> out;
  for (int drive = 1; drive <= 26; ++drive) {
    if (machine_.profile().drive(drive) != nullptr) out.push_back({char('A' + drive - 1), "", ""});
  }
  return out;
}

std::optional<DriveCatalog::Found> SimCatalog::find(const CatalogDrive& drive) {
  return Found{drive, machine_.diskFree(drive.letter - 'A' + 1)};
}

std::optional<std::string> SimCatalog::label(const CatalogDrive& drive) {
  const LabelAnswer label = machine_.volumeLabel(drive.letter - 'A' + 1);
  if (label.dosError != 0) return std::nullopt;
  return cp437::toUtf8(labelFromFindFirst(label.name));
}

char SimCatalog::currentDrive() {
  return char('A' + machine_.currentDrive() - 1);
}

std::string SimCatalog::currentDirectory() {
  const int drive = machine_.currentDrive();
  std::string dir;
  try {
    dir = machine_.currentDirectory(drive).value_or("");
  } catch (const RunTimeError&) {
  }
  return std::string(1, char('A' + drive - 1)) + ":\\" + cp437::toUtf8(dir);
}

}  // namespace spt::sim
