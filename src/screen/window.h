// Framed windows: WINDOW2 draws a border in one of six styles around a blanked interior, with an
// optional title in the top border, all through FASTPRINT. It hides the cursor and moves nothing.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "console/text_console.h"
#include "platform/video_memory.h"

namespace spt {

/// Border styles as the borderStyle setting numbers them.
enum class BorderStyle : int16_t {
  kBlank = 0,        ///< a frame of blanks in the window's colours
  kSingle = 1,       ///< ┌─┐ │ └─┘
  kDouble = 2,       ///< ╔═╗ ║ ╚═╝
  kDoubleSides = 3,  ///< ╓─╖ ║ ╙─╜
  kDoubleEdges = 4,  ///< ╒═╕ │ ╘═╛
  kHalfBlocks = 5,   ///< ▄▄▄ ▌▐ ▀▀▀
};

/// The eight code page 437 characters of one border style.
struct BorderChars {
  char topLeft, top, topRight, left, right, bottomLeft, bottom, bottomRight;
};

/// Border characters by style 0-5.
inline constexpr std::array<BorderChars, 6> kBorderStyles = {{
    {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '},
    {'\xDA', '\xC4', '\xBF', '\xB3', '\xB3', '\xC0', '\xC4', '\xD9'},
    {'\xC9', '\xCD', '\xBB', '\xBA', '\xBA', '\xC8', '\xCD', '\xBC'},
    {'\xD6', '\xC4', '\xB7', '\xBA', '\xBA', '\xD3', '\xC4', '\xBD'},
    {'\xD5', '\xCD', '\xB8', '\xB3', '\xB3', '\xD4', '\xCD', '\xBE'},
    {'\xDC', '\xDC', '\xDC', '\xDD', '\xDE', '\xDF', '\xDF', '\xDF'},
}};
static_assert(kBorderStyles[2].topLeft == '\xC9' && kBorderStyles[2].bottomRight == '\xBC');
static_assert(kBorderStyles[5].left == '\xDD' && kBorderStyles[5].right == '\xDE');

/// One window: the interior rectangle (the border lies one cell outside it), the style, the
/// colours, and a one-shot title.
struct WindowSpec {
  int top = 1;     ///< first row of the interior
  int left = 1;    ///< first column of the interior
  int bottom = 1;  ///< last row of the interior
  int right = 1;   ///< last column of the interior
  BorderStyle style = BorderStyle::kSingle;
  int foreground = 7;  ///< border and interior
  int background = 0;  ///< border, interior and title
  int titleColor = 7;  ///< foreground of the title text
  std::string title;   ///< shown in "[" "]" when it fits (at most width - 3); emptied by WINDOW2
};

/// Draws the framed, blanked window, the title when it fits, hides the console's cursor and
/// empties spec.title. A style outside 0-5 draws a frame of blanks.
void WINDOW2(TextConsole& console, VideoMemory& video, WindowSpec& spec);

}  // namespace spt
