// The terminal's profile from TERM, COLORTERM, NO_COLOR, STY, TMUX and the locale. Nothing here
// writes or changes a terminal.
#include "platform/host/terminal/terminal_profile.h"

#include <array>
#include <cstdlib>

#include "platform/host/shared/locale.h"

namespace spt::host {

bool terminalHasColour(std::string_view term) {
  // The classic DEC terminals (and their "-8bit", "-am"... variants) have no colour, nor do the
  // monochrome entries of terminfo, named "-m" or "-mono".
  constexpr std::array<std::string_view, 8> kMonochrome = {"vt52",  "vt100", "vt102", "vt220",
                                                           "vt320", "vt420", "vt510", "vt520"};
  const std::string_view base = term.substr(0, term.find('-'));
  for (std::string_view name : kMonochrome)
    if (base == name) return false;
  auto endsWith = [&](std::string_view tail) {
    return term.size() >= tail.size() && term.substr(term.size() - tail.size()) == tail;
  };
  return !(endsWith("-m") || endsWith("-mono") || term.find("-m-") != std::string_view::npos);
}

TerminalProfile detectProfile(bool outputIsTerminal, const char* term, const char* colorTerm,
                              const char* noColor) {
  const std::string_view termName = term ? term : "";
  const std::string_view colorTermName = colorTerm ? colorTerm : "";
  TerminalProfile profile;
  profile.terminal = outputIsTerminal && !termName.empty() && termName != "dumb";
  if ((noColor && *noColor) || (profile.terminal && !terminalHasColour(termName))) {
    profile.colours = ColourMode::kNone;
  } else if (colorTermName == "truecolor" || colorTermName == "24bit") {
    profile.colours = ColourMode::kTrueColour;
  } else {
    profile.colours = ColourMode::kSixteen;
  }
  return profile;
}

bool erasesInColour(const char* term, const char* sty, const char* tmux) {
  if (tmux && *tmux) return true;
  if (sty && *sty) return false;
  return !std::string_view(term ? term : "").starts_with("screen");
}

TerminalProfile environmentProfile(bool outputIsTerminal) {
  TerminalProfile profile = detectProfile(outputIsTerminal, std::getenv("TERM"),
                                          std::getenv("COLORTERM"), std::getenv("NO_COLOR"));
  profile.colourErase =
      erasesInColour(std::getenv("TERM"), std::getenv("STY"), std::getenv("TMUX"));
  profile.utf8 = localeIsUtf8();
  return profile;
}

}  // namespace spt::host
