// The entry's standard output and standard error: every line a person reads is written here,
// escaped, and the output's write errors are said one way. Only the entry's files use it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace spt::entry {

/// One line on standard error, escaped: nothing in it can act on the terminal.
void sayError(std::string_view text);

/// The lines the platform queued while the terminal may have shown the screen, said in order.
void sayDeferredMessages();

/// The drive entries' messages (SPACETAB_DRIVES), a screenful at most, then a count of the rest.
void sayEnvironmentMessages(const std::vector<std::string>& messages);

/// The line on standard error and the usage error's status.
int badUsage(const std::string& message);

/// The text on standard output: kDoneStatus, or the write error said and its status (a reader
/// that has gone ends the program quietly, as SIGPIPE would).
int writeOutput(const std::string& text);

}  // namespace spt::entry
