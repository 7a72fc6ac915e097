// --list and --json: the drives of the catalog as a table like df -h, or as one JSON document
// with the machine facts of the "Miscellaneous" panel. Builds text; the caller writes it.
#pragma once

#include <string>
#include <vector>

#include "platform/drive_catalog.h"
#include "platform/platform.h"
#include "sysinfo/system_panel.h"

namespace spt {

/// One drive with its figures, asked once.
struct ListedDrive {
  CatalogDrive drive;
  CatalogFigures figures;
};

/// The catalog's drives, or only the one of that letter (0: all), each asked once.
std::vector<ListedDrive> listDrives(DriveCatalog& catalog, char onlyLetter);

/// A size the way df -h writes it: powers of 1024, one decimal below 10, rounded up.
std::string humanSize(uint64_t bytes);

/// The table: a header, then one line per drive.
std::string listTable(const std::vector<ListedDrive>& drives);

/// The panel's facts with the speed test and the mouse probe run, gathered by the panel's own
/// pass through a console whose screen nobody sees.
SystemFacts panelFacts(Machine& machine, TickSource& ticks, FileSystem& files);

/// The JSON document, ending in a line end.
std::string jsonDocument(const std::vector<ListedDrive>& drives, char currentDrive,
                         const std::string& currentDirectory, const SystemFacts& facts);

}  // namespace spt
