// Direct cell writes: FASTPRINT puts a text into consecutive screen cells without the console's
// cursor or colours, and GETCOLOR finds the colours the console prints in. No cursor moves here.
#pragma once

#include <string_view>

#include "console/text_console.h"
#include "platform/video_memory.h"
#include "screen/attributes.h"

namespace spt {

/// Writes the characters of text into consecutive cells from (row, column) in reading order
/// (past column 80 on at column 1 of the next row), each with the low byte of attribute, as one
/// step for the display. Cells past the last one are dropped; an empty text writes nothing.
void FASTPRINT(VideoMemory& video, std::string_view text, int row, int column, int attribute);

/// The console's current colours, normalised (foreground 0-31, background 0-7); the console is
/// then set to exactly these. It prints a blank at (1, 1) to see its attribute and prints the cell
/// back, so cell (1, 1), the cursor (pendingWrap too) and the printed attribute stay as they were.
/// A cell that printing cannot give back (a code the console acts on, colours a monochrome
/// console cannot show) is left alone, and the console's attribute is taken as it stands.
void GETCOLOR(TextConsole& console, int& foreground, int& background);

}  // namespace spt
