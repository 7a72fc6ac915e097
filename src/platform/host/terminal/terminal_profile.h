// The terminal's profile: what the environment says about standard output (whether to draw,
// in which colours, whether erases take the background colour, the character set). Reads the
// environment only; touches no terminal.
#pragma once

#include <string_view>

#include "platform/host/terminal/ansi_writer.h"

namespace spt::host {

/// What the environment says about standard output.
struct TerminalProfile {
  bool terminal = false;                      ///< draw on it; otherwise the final screen as text
  ColourMode colours = ColourMode::kSixteen;  ///< kNone: NO_COLOR, or a terminal without colour
  bool colourErase = true;                    ///< erases take the background colour (bce)
  bool utf8 = true;  ///< the locale's character set is UTF-8; otherwise only ASCII is written
};

/// The profile for an output that is (or is not) a terminal, from TERM, COLORTERM and NO_COLOR
/// (null when unset). TERM unset, empty or "dumb" is no terminal.
TerminalProfile detectProfile(bool outputIsTerminal, const char* term, const char* colorTerm,
                              const char* noColor);

/// Whether a terminal of this TERM name shows colour (vt100 and "-m"/"-mono" kinds do not).
bool terminalHasColour(std::string_view term);

/// Whether the terminal erases in the background colour set (xterm's "bce"), from TERM, STY and
/// TMUX (null when unset): everywhere but in GNU screen, which does it only when told to. tmux
/// does it whatever runs around it.
bool erasesInColour(const char* term, const char* sty, const char* tmux);

/// The whole profile from the process's environment and locale, for an output that is (or is
/// not) a terminal.
TerminalProfile environmentProfile(bool outputIsTerminal);

}  // namespace spt::host
