// A simulated PC's drives for --list and --json: the profile's drives, with no host directory
// and no file system type; figures as DOS's free-space query gives them.
#pragma once

#include <vector>

#include "platform/drive_catalog.h"
#include "platform/sim/sim_machine.h"

namespace spt::sim {

class SimCatalog : public DriveCatalog {
 public:
  explicit SimCatalog(SimMachine& machine) : machine_(machine) {}

  std::vector<CatalogDrive> drives() override;
  char currentDrive() override;
  /// The DOS form, "C:\UTIL": a simulated drive has no host directory.
  std::string currentDirectory() override;

 protected:
  std::optional<Found> find(const CatalogDrive& drive) override;
  std::optional<std::string> label(const CatalogDrive& drive) override;

 private:
  SimMachine& machine_;
};

}  // namespace spt::sim
