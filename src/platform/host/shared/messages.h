// The program's lines on standard error. Every one goes out through here, so that nothing in
// them (a file name, a variable's value) can act on the terminal: C0 controls, DEL, the C1 code
// points U+0080 to U+009F, the bidirectional controls and bytes that are no valid UTF-8 are shown
// as \xNN, one per byte. Backslashes pass: a name quoted into a message is escaped with
// escapeControls where the message is made, which doubles them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/text.h"

namespace spt::host {

/// Writes the line, escaped and ended with a line feed, to standard error.
void printMessage(std::string_view line) noexcept;

/// A line for standard error said while the terminal may show the screen: kept until
/// takeDeferredMessages(), which the program calls once the terminal is given back.
void deferMessage(std::string line);
std::vector<std::string> takeDeferredMessages();

/// "spt: WHAT: the errno text", for a failure of the system (a fork, a thread, a write).
std::string failureMessage(std::string_view what, int error);

}  // namespace spt::host
