// --json: the drives with their figures and the machine facts of the "Miscellaneous" panel as
// one JSON document. Builds text, a piece at a time; the caller writes it.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "driver/listing_selection.h"
#include "sysinfo/system_panel.h"

namespace spt {

/// The JSON document, ending in a line end.
std::string jsonDocument(const std::vector<ListedDrive>& drives, char currentDrive,
                         const std::string& currentDirectory, const SystemFacts& facts);

/// The same document handed to write in pieces of a few KB as it is made, in order, so that
/// the whole of it is never held; the pieces joined are jsonDocument's text.
void writeJsonDocument(const std::vector<ListedDrive>& drives, char currentDrive,
                       const std::string& currentDirectory, const SystemFacts& facts,
                       const std::function<void(std::string_view)>& write);

}  // namespace spt
