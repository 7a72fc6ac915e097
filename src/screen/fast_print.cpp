// Direct cell writes, one run per call so the display never shows half a text; our screen has no
// snow, so no retrace pacing. GETCOLOR learns the colours the way a print would show them.
#include "screen/fast_print.h"

#include <string>

namespace spt {
namespace {

// Whether printing the character in the attribute's colours gives back exactly that cell: not
// for a code the console acts on, nor for colours whose background the console would drop.
bool printsBack(const TextConsole& console, int character, int attribute) {
  if (TextConsole::actsOn(uint8_t(character))) return false;
  int foreground = 0, background = 0;
  ATTRCOLORS(foreground, background, attribute);
  return console.keepsBackground(foreground, background);
}

// Prints the character at (row, column) in the attribute's colours, staying on the line.
void printBack(TextConsole& console, int row, int column, int character, int attribute) {
  int foreground = 0, background = 0;
  ATTRCOLORS(foreground, background, attribute);
  console.SETCOLORS(foreground, background);
  console.MOVECURSOR(row, column);
  console.PRINTITEMS({{std::string(1, char(character)), Separator::kSemicolon}});
}

}  // namespace

void FASTPRINT(VideoMemory& video, std::string_view text, int row, int column, int attribute) {
  if (text.empty()) return;
  // Wide arithmetic: a position far off the screen must not overflow on its way to being dropped.
  const long long start = (static_cast<long long>(row) - 1) * VideoMemory::kColumns + column - 1;
  if (start >= VideoMemory::kCells || start + static_cast<long long>(text.size()) <= 0) return;
  video.storeRun(static_cast<int>(start), text, ColorAttribute(attribute & 0xFF));
}

void GETCOLOR(TextConsole& console, int& foreground, int& background) {
  const int row = console.CURSORROW();
  const int column = console.CURSORCOLUMN();
  // CURSORROW names the row after a pending wrap; putting the wrap back needs the row it is on.
  const bool wrapPending = console.pendingWrap();
  const int wrapRow = console.screenRow();

  const int character = console.READCELL(1, 1);
  const int cellAttribute = console.READCELL(1, 1, 1);
  bool roundTrip = printsBack(console, character, cellAttribute);
  int wrapCharacter = 0;
  int wrapAttribute = 0;
  if (wrapPending) {
    wrapCharacter = console.READCELL(wrapRow, VideoMemory::kColumns);
    wrapAttribute = console.READCELL(wrapRow, VideoMemory::kColumns, 1);
    roundTrip = roundTrip && printsBack(console, wrapCharacter, wrapAttribute);
  }

  int printed = 0;
  if (roundTrip) {
    // Print a blank and see which attribute it took.
    console.MOVECURSOR(1, 1);
    console.PRINTITEMS({{" ", Separator::kSemicolon}});
    printed = console.READCELL(1, 1, 1);
    printBack(console, 1, 1, character, cellAttribute);
    if (wrapPending) {
      // Writing column 80 again, as it was, leaves the cursor waiting there as before.
      printBack(console, wrapRow, VideoMemory::kColumns, wrapCharacter, wrapAttribute);
    } else {
      console.MOVECURSOR(row, column);
    }
  } else {
    // A cell that printing cannot give back is left alone; the console names its attribute.
    printed = console.attribute();
  }

  ATTRCOLORS(foreground, background, printed);
  console.SETCOLORS(foreground, background);
}

}  // namespace spt
