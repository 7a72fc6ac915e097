// The terminal model's grid against the video memory, cell by cell, in colour or as a terminal
// without colours shows it (bold for bright, reverse for black on grey).
#include "support/shows_screen.h"

#include <algorithm>
#include <cstdio>

#include "platform/cp437.h"

namespace spt::test {

using tools::VtCell;

::testing::AssertionResult showsScreen(const tools::VtScreen& vt, const VideoMemory::Screen& screen,
                                       bool colours, int rows, int columns) {
  for (int row = 1; row <= std::min(rows, VideoMemory::kRows); ++row) {
    for (int column = 1; column <= std::min(columns, VideoMemory::kColumns); ++column) {
      const VideoMemory::Cell cell = screen[VideoMemory::indexOf(row, column)];
      const VtCell& shown = vt.at(row, column);
      const int fg = cell.attribute & 0x0F;
      const int bg = (cell.attribute >> 4) & 0x07;
      const bool blink = (cell.attribute & 0x80) != 0;
      VtCell want;
      want.glyph = cp437::toUnicode(cell.character);
      want.blink = blink;
      if (colours) {
        want.foreground = tools::vgaColour(fg);
        want.background = tools::vgaColour(bg);
      } else {
        want.bold = (fg & 8) != 0;
        want.reverse = bg == 7 && (fg & 7) == 0;
      }
      // Of a blank only the background can be seen.
      const bool blank = want.glyph == U' ';
      if (shown.glyph != want.glyph || shown.background != want.background ||
          shown.reverse != want.reverse ||
          (!blank && (shown.foreground != want.foreground || shown.blink != want.blink ||
                      shown.bold != want.bold))) {
        char text[200];
        std::snprintf(text, sizeof text,
                      "row %d column %d (code %02X attribute %02X): shows U+%04X fg %06X bg %06X "
                      "blink %d bold %d reverse %d, wants U+%04X fg %06X bg %06X blink %d "
                      "bold %d reverse %d",
                      row, column, cell.character, cell.attribute, unsigned(shown.glyph),
                      unsigned(shown.foreground), unsigned(shown.background), shown.blink,
                      shown.bold, shown.reverse, unsigned(want.glyph), unsigned(want.foreground),
                      unsigned(want.background), want.blink, want.bold, want.reverse);
        return ::testing::AssertionFailure() << text;
      }
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace spt::test
