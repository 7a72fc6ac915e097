// The text console: cursor, colours, line ends, print zones and scrolling on the 25 x 80 screen,
// the bell, the keyboard poll and the prompted line. Every screen write of the program that is not
// a direct cell write goes through here. Texts are code page 437 bytes.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "platform/devices.h"
#include "platform/video_memory.h"

namespace spt {

/// What follows an item of PRINTITEMS.
enum class Separator {
  kEnd,        ///< nothing: the last item, the statement ends its line
  kSemicolon,  ///< the next item follows directly; as the last item, the cursor stays
  kComma,      ///< move to the next print zone (columns 1, 15, 29, 43, 57)
};

/// One item of PRINTITEMS: a text, or a 16/32-bit integer written as its number text and a blank.
struct PrintItem {
  PrintItem(std::string_view text, Separator sep = Separator::kEnd)
      : value(std::string(text)), separator(sep) {}
  PrintItem(const char* text, Separator sep = Separator::kEnd)
      : value(std::string(text)), separator(sep) {}
  PrintItem(std::string text, Separator sep = Separator::kEnd)
      : value(std::move(text)), separator(sep) {}
  PrintItem(int32_t number, Separator sep = Separator::kEnd) : value(number), separator(sep) {}
  std::variant<std::string, int32_t> value;
  Separator separator;
  /// The text is shown as the glyphs of its codes: none acts (see TextConsole::writeGlyphs).
  bool glyphs = false;
};

/// A text item for text from outside (directory names, volume labels, drive letters): every code
/// below 32 is shown as its glyph, so such text can never move the cursor, clear or beep.
inline PrintItem glyphItem(std::string text, Separator sep = Separator::kEnd) {
  PrintItem item(std::move(text), sep);
  item.glyphs = true;
  return item;
}

class TextConsole {
 public:
  /// On a monochrome display a background survives only as reverse video.
  TextConsole(VideoMemory& video, Keyboard& keyboard, Bell& bell, bool monochrome);

  /// Every cell of the 25 rows a blank in the current attribute; cursor to (1, 1).
  void CLEARSCREEN();
  /// Row 1..25, column 1..80, visibility 0 or 1; left-out parts keep their value. Raises 5 (and
  /// changes nothing) for a value outside its range. A given column leaves pendingWrap.
  void MOVECURSOR(std::optional<int> row, std::optional<int> column,
                  std::optional<int> visible = std::nullopt);
  /// Foreground 0..31, background 0..15; left-out parts keep their value. Raises 5. On a
  /// monochrome display a background that cannot show (not reverse video) is set to 0, and
  /// background() then reads 0.
  void SETCOLORS(std::optional<int> foreground, std::optional<int> background = std::nullopt);
  /// Whether a write may end a line on rows 24 and 25, where a line end scrolls rows 1..24.
  enum class LastRows {
    kScroll,  ///< as the character rule has it
    kHold,    ///< nothing ends a line there (fit test, print zone, end of list) and each text
              ///< is cut at column 80: for writes that must not move a finished screen
  };
  /// Writes the items with their separators; the fit test is made once per item. No items is a
  /// line end.
  void PRINTITEMS(std::initializer_list<PrintItem> items, LastRows lastRows = LastRows::kScroll);
  /// The console bell.
  void BEEP();
  /// "" when no key is waiting; otherwise the next key (one character, or code 0 and the scan
  /// code), consumed. Never waits.
  std::string POLLKEY();
  /// Writes the prompt and "? ", reads one line and returns its one text item; an answer holding
  /// a comma outside quotes (a second item) gets "Redo from start" and is asked again. Typed
  /// characters are echoed in the current colours; Backspace (8 or 127) takes back the last one,
  /// Escape all of them; Enter (13, or a line feed) ends the line, and so does the end of input.
  /// Other control codes and keys without a character are ignored; a line holds at most
  /// kMaxInputLength characters (the bell sounds for one more). The cursor shows while typing.
  std::string PROMPTINPUT(std::string_view prompt);
  static constexpr size_t kMaxInputLength = 255;
  /// The character (which == 0) or attribute (which != 0) of a cell. Raises 5 outside the grid.
  int READCELL(int row, int column, int which = 0) const;
  /// The cursor's row; in pendingWrap the row the next character goes to.
  int CURSORROW() const;
  /// The cursor's column; 1 in pendingWrap.
  int CURSORCOLUMN() const;

  /// Sleeps until a key is waiting (true) or input has ended for good (false); for key waits that
  /// must not spin.
  bool waitForKey();

  // The character rule without the fit test, for PRINTFORMAT and the report's own line ends.
  /// Writes each character of text (control codes act) at the cursor in the current attribute.
  /// The cursor moves 28..31 take pendingWrap as column 80 and stay in rows 1..24: right at
  /// column 80 of row 24 or 25, left at (1, 1), up on row 1 and down on rows 24 and 25 do
  /// nothing; up, or left from column 1, on row 25 goes to row 24.
  void writeText(std::string_view text);
  /// Writes each character of text as its glyph, control codes too (steps 2 and 3 of the
  /// character rule only): the path for text the program did not write itself.
  void writeGlyphs(std::string_view text);
  /// Column 1 of the next row, scrolling rows 1..24 when on row 24 or 25.
  void lineEnd();
  /// The comma separator: blanks to the next print zone, or a line end.
  void nextPrintZone(LastRows lastRows = LastRows::kScroll);

  /// Whether the character rule acts on code c (bell, tab, line and cursor moves) instead of
  /// showing its glyph.
  static bool actsOn(uint8_t c);
  /// Whether SETCOLORS keeps this background with this foreground: always in colour; on a
  /// monochrome display only 0 and reverse video (7 or 15 behind a foreground whose colour bits
  /// are 0).
  bool keepsBackground(int foreground, int background) const;

  /// The current attribute (derived from the current colours).
  uint8_t attribute() const { return attribute_; }
  int foreground() const { return foreground_; }
  int background() const { return background_; }
  bool cursorVisible() const { return visible_; }
  /// The last character went into column 80 and the cursor waits there for the next one.
  bool pendingWrap() const { return column_ > VideoMemory::kColumns; }
  /// The row the cursor stands on, in pendingWrap too (where CURSORROW names the next one).
  int screenRow() const { return row_; }

 private:
  struct InputLine;
  void recomputeAttribute();
  void publishCursor();
  void scrollUp();
  void controlCode(uint8_t c);
  void putCharacter(uint8_t c);
  void readLine(InputLine& line);
  bool holding(LastRows lastRows) const;
  void lineEnd(LastRows lastRows);
  void put(std::string_view text, bool glyphs, LastRows lastRows);

  VideoMemory& video_;
  Keyboard& keyboard_;
  Bell& bell_;
  bool monochrome_;
  int row_ = 1;
  int column_ = 1;  // 81 is pendingWrap
  bool visible_ = true;
  int foreground_ = 7;
  int background_ = 0;
  uint8_t attribute_ = 0x07;
  uint64_t scrolls_ = 0;  // how often rows 1..24 moved up, so an input line can follow its echo
};

}  // namespace spt
