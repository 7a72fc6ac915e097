// A simulated PC's drives as a catalog, asked through the machine as DOS would ask them.
#include "platform/sim/sim_catalog.h"

#include "platform/cp437.h"
#include "platform/run_time_error.h"

namespace spt::sim {

std::vector<CatalogDrive> SimCatalog::drives() {
  std::vector<CatalogDrive> out;
  for (int drive = 1; drive <= 26; ++drive) {
    if (machine_.profile().drive(drive) != nullptr) out.push_back({char('A' + drive - 1), "", ""});
  }
  return out;
}

CatalogFigures SimCatalog::figures(const CatalogDrive& drive) {
  CatalogFigures out;
  const int number = drive.letter - 'A' + 1;
  try {
    const std::optional<DriveSpace> space = machine_.diskFree(number);
    if (!space || space->invalid()) return out;
    const LabelAnswer label = machine_.volumeLabel(number);
    if (label.dosError == 0) {
      // Find-first's form without the dot between the eighth and the ninth character.
      std::string name = label.name;
      if (name.size() > 8 && name[8] == '.') name.erase(8, 1);
      out.label = cp437::toUtf8(name);
    }
    out.state = CatalogFigures::State::kReady;
    out.clusterBytes = uint64_t(space->sectorsPerCluster) * space->bytesPerSector;
    out.totalBytes = space->totalClusters * out.clusterBytes;
    out.freeBytes = space->availableClusters * out.clusterBytes;
    out.rootFreeBytes = out.freeBytes;  // DOS keeps nothing back for anyone
  } catch (const RunTimeError& error) {
    out = CatalogFigures{};
    out.state = CatalogFigures::State::kNotReady;
    out.dosError = error.errorCode;
  }
  return out;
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
