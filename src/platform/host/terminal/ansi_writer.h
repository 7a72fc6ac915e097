// The frame diff for a real terminal: a grid of what the terminal shows against the video
// memory, and the escape bytes that bring the terminal up to date. Builds bytes only; writes
// nothing and knows no file descriptor.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/video_memory.h"

namespace spt::host {

/// How cell colours reach the terminal.
enum class ColourMode {
  kNone,        ///< no colour at all: blink, bold and reverse video only
  kSixteen,     ///< SGR 30-37/90-97 and 40-47
  kTrueColour,  ///< 24-bit SGR with the VGA palette
};

// Escape sequences shared with the terminal's restore path.
inline constexpr std::string_view kSyncBegin = "\x1b[?2026h";
inline constexpr std::string_view kSyncEnd = "\x1b[?2026l";
/// What hands a terminal back whatever state a frame left it in: synchronized output ended,
/// colours reset, autowrap on, cursor shown. The cursor position is the caller's.
inline constexpr std::string_view kHandBack = "\x1b[?2026l\x1b[0m\x1b[?7h\x1b[?25h";

class AnsiWriter {
 public:
  explicit AnsiWriter(ColourMode mode, int rows = VideoMemory::kRows,
                      int columns = VideoMemory::kColumns);

  /// Whether the terminal erases in the current background colour (xterm's "bce": nearly every
  /// terminal; GNU screen only when told to). With it a repaint clears the screen to its
  /// commonest background and skips the blanks the clear already shows; without it every cell
  /// is sent. On by default.
  void setColourErase(bool on) { colourErase_ = on; }
  /// Whether only ASCII bytes may be sent (a locale without UTF-8): the box pieces then go out
  /// in the terminal's line-drawing set, the blocks as blanks in reverse video, the shades as
  /// its checkerboard, every other character above 127 as '?'. Off by default.
  void setAscii(bool on) { ascii_ = on; }

  /// The terminal's size; the next frame repaints.
  void resize(int rows, int columns);
  /// Forgets what the terminal shows (a resume, a resize): the next frame clears and repaints.
  void invalidate();

  /// Replaces out with the bytes that turn what the terminal shows into this screen and cursor,
  /// or with nothing when the terminal already shows them. Only the rows of the mask
  /// (VideoMemory::rowBit) are compared: the others are known to be as last drawn. A repaint
  /// draws them all.
  void frame(const VideoMemory::Screen& screen, VideoMemory::Cursor cursor, std::string& out,
             uint32_t rows = VideoMemory::kEverything);
  /// Whether the next frame clears and draws the whole screen.
  bool repaints() const { return repaint_; }
  /// Appends the bytes that end a run: colours reset, autowrap on, and the cursor shown at the
  /// start of a line that holds nothing of the screen, so that the shell's prompt and output
  /// never land on its text: the last screen row (the banner's) erased in the terminal's own
  /// colours, or, on a terminal that shows fewer rows, a new line below the last one.
  void finish(std::string& out);

  /// Whether the banner runs: on a terminal of 24 rows and 80 columns or more its last row then
  /// shows the screen's row 25, the banner's, and row 24 at every other moment.
  void setBannerRunning(bool running);
  /// The screen row a terminal row shows (1 .. visibleRows()).
  int screenRowOf(int terminalRow) const {
    return terminalRow == kClassicRows && bannerRow_ ? VideoMemory::kRows : terminalRow;
  }

  /// The terminal's size, as last given.
  int rows() const { return rows_; }
  int columns() const { return columns_; }

  /// The screen rows and columns the terminal can show.
  int visibleRows() const { return rows_ < VideoMemory::kRows ? rows_ : VideoMemory::kRows; }
  int visibleColumns() const {
    return columns_ < VideoMemory::kColumns ? columns_ : VideoMemory::kColumns;
  }

 private:
  enum class Shown : uint8_t { kUnknown, kHidden, kVisible };

  /// The classic terminal's rows: one short of the screen's.
  static constexpr int kClassicRows = VideoMemory::kRows - 1;

  void moveTo(int row, int column, std::string& out);
  /// Moves to the cell of a terminal row by the shortest way: a cursor sequence, or the cells up
  /// to it sent again when they are unchanged and the pen already shows them as they are.
  void advanceTo(const VideoMemory::Screen& screen, int row, int column, std::string& out);
  /// The terminal row that shows a screen row, 0 for none.
  int terminalRowOf(int screenRow) const;
  void setPen(uint16_t pen, std::string& out);
  /// The pen a cell is drawn with: its attribute's, reversed for a block sent as a blank.
  uint16_t cellPen(VideoMemory::Cell cell) const;
  /// The character's bytes, with the switch to or from the line-drawing set it needs.
  void appendGlyph(std::string& out, uint8_t character);
  /// Whether the character goes out in the character set the terminal is in now.
  bool inCurrentSet(uint8_t character) const;
  /// The pen a repaint clears with: the commonest among the blanks of the commonest background.
  uint8_t clearPen(const VideoMemory::Screen& screen) const;
  /// The background a blank drawn with this pen shows (-1: none known; -2: the foreground,
  /// reversed).
  int blankBackground(uint16_t pen) const;
  /// Whether the terminal shows this cell as it is when drawn with the current pen.
  bool penShows(VideoMemory::Cell cell) const;

  ColourMode mode_;
  bool colourErase_ = true;
  bool ascii_ = false;
  bool graphics_ = false;  // the terminal is in its line-drawing set (ascii_ only)
  int rows_;
  int columns_;
  VideoMemory::Screen front_{};  // what the terminal shows by its own rows, valid unless repaint_
  bool banner_ = false;          // the banner runs
  bool bannerRow_ = false;       // and the terminal's row 24 shows it
  bool remapped_ = false;        // the row 24 shows has changed since the last frame
  bool repaint_ = true;
  bool modesSet_ = false;  // autowrap off since the last invalidate
  bool penKnown_ = false;
  uint16_t pen_ = 0;   // an attribute's pen, and kReverse
  int cursorRow_ = 0;  // where the terminal's cursor is; 0 when not known
  int cursorColumn_ = 0;
  Shown shown_ = Shown::kUnknown;
};

/// The pen a cell's attribute is drawn with in a mode: the attribute itself in colour; in
/// monochrome only what survives (intensity, reverse video, blink), so that attributes that look
/// the same cost no escape bytes.
uint8_t penOf(ColourMode mode, uint8_t attribute) noexcept;

/// The screen as 25 lines of UTF-8 text, each ending in a line feed, trailing blanks removed;
/// with ascii, in ASCII only (cp437::plainAscii).
std::string plainText(const VideoMemory::Screen& screen, bool ascii = false);

}  // namespace spt::host
