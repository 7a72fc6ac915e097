// The terminal's profile from the environment: whether to draw, the colours, erasing in colour.
#include "platform/host/terminal/terminal_profile.h"

#include <gtest/gtest.h>

namespace spt::host {
namespace {

TEST(DetectProfile, FromTheEnvironment) {
  struct Case {
    bool tty;
    const char* term;
    const char* colorTerm;
    const char* noColor;
    bool terminal;
    ColourMode colours;
  };
  const Case cases[] = {
      {true, "xterm-256color", nullptr, nullptr, true, ColourMode::kSixteen},
      {true, "xterm-256color", "truecolor", nullptr, true, ColourMode::kTrueColour},
      {true, "tmux-256color", "24bit", nullptr, true, ColourMode::kTrueColour},
      {true, "linux", "yes", nullptr, true, ColourMode::kSixteen},
      {true, "xterm", "truecolor", "1", true, ColourMode::kNone},
      {true, "xterm", nullptr, "", true, ColourMode::kSixteen},  // an empty NO_COLOR is unset
      {true, "vt100", nullptr, nullptr, true, ColourMode::kNone},
      {true, "vt220-8bit", nullptr, nullptr, true, ColourMode::kNone},
      {true, "xterm-mono", nullptr, nullptr, true, ColourMode::kNone},
      {true, "linux-m", nullptr, nullptr, true, ColourMode::kNone},
      {true, "dumb", nullptr, nullptr, false, ColourMode::kSixteen},
      {true, nullptr, nullptr, nullptr, false, ColourMode::kSixteen},
      {true, "", nullptr, nullptr, false, ColourMode::kSixteen},
      {false, "xterm", nullptr, nullptr, false, ColourMode::kSixteen},
      {false, "xterm", nullptr, "1", false, ColourMode::kNone},
  };
  for (const Case& c : cases) {
    const TerminalProfile p = detectProfile(c.tty, c.term, c.colorTerm, c.noColor);
    EXPECT_EQ(p.terminal, c.terminal) << (c.term ? c.term : "(unset)");
    EXPECT_EQ(p.colours, c.colours) << (c.term ? c.term : "(unset)");
  }
}

TEST(TerminalProfile, EraseInColourEverywhereButGnuScreen) {
  struct Case {
    const char* term;
    const char* sty;
    const char* tmux;
    bool colourErase;
  };
  const Case cases[] = {
      {"xterm-256color", nullptr, nullptr, true},
      {"screen.xterm-256color", "1234.pts-0.host", nullptr, false},
      {"screen", nullptr, nullptr, false},  // screen over ssh: STY stays behind
      {"screen", nullptr, "/tmp/tmux-0/default,77,0", true},
      {"tmux-256color", "1234.pts-0.host", "/tmp/tmux-0/default,77,0", true},  // tmux in screen
      {"xterm", "", "", true},
      {nullptr, nullptr, nullptr, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(erasesInColour(c.term, c.sty, c.tmux), c.colourErase)
        << (c.term ? c.term : "(unset)");
}

}  // namespace
}  // namespace spt::host
