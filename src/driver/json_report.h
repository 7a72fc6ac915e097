// --json: the drives with their figures and the machine facts of the "Miscellaneous" panel as
// one JSON document. Builds text; the caller writes it.
#pragma once

#include <string>
#include <vector>

#include "driver/listing_selection.h"
#include "sysinfo/system_panel.h"

namespace spt {

/// The JSON document, ending in a line end.
std::string jsonDocument(const std::vector<ListedDrive>& drives, char currentDrive,
                         const std::string& currentDirectory, const SystemFacts& facts);

}  // namespace spt
