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

/// Standard output written a piece at a time as the text is made, so that a long text is never
/// held whole; the first failed write ends the writing, and finish() says it as writeOutput does.
class OutputPieces {
 public:
  void write(std::string_view piece);
  /// kDoneStatus once every piece is written and flushed; else the write error said, its status.
  int finish();

 private:
  int error_ = 0;  // errno of the first failed write, or EIO where it gave none
};

}  // namespace spt::entry
