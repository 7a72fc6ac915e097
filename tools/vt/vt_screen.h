// A small model of a terminal for the tests and the benchmarks: interprets the escape sequences
// the display sends (and that tmux's capture-pane gives back) into a grid of glyphs and colours,
// and records what a real terminal would have done wrong with them. Judges nothing itself.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace spt::tools {

/// A colour as the terminal shows it: 0xRRGGBB, or kDefault for the terminal's own colour.
inline constexpr int32_t kDefault = -1;

/// The VGA palette colour of a colour number 0-15, as 0xRRGGBB.
int32_t vgaColour(int colour);

struct VtCell {
  char32_t glyph = U' ';
  int32_t foreground = kDefault;
  int32_t background = kDefault;
  bool blink = false;
  bool bold = false;
  bool reverse = false;
};

class VtScreen {
 public:
  VtScreen(int rows, int columns);

  /// Interprets bytes as a terminal would.
  void feed(std::string_view bytes);

  const VtCell& at(int row, int column) const { return cells_[(row - 1) * columns_ + column - 1]; }
  /// Every cell, row by row.
  const std::vector<VtCell>& cells() const { return cells_; }
  int rows() const { return rows_; }
  int columns() const { return columns_; }
  int cursorRow() const { return row_; }
  int cursorColumn() const { return column_; }
  bool cursorVisible() const { return cursorVisible_; }
  bool autowrap() const { return autowrap_; }
  bool synchronized() const { return synchronized_; }
  /// The pen now in force (what the next glyph would get).
  const VtCell& pen() const { return pen_; }

  // Faults: things the display must never make a terminal do.
  int controlBytes() const { return controlBytes_; }  ///< C0 controls other than ESC
  int wraps() const { return wraps_; }                ///< glyphs written past the last column
  int scrolls() const { return scrolls_; }
  int unknownSequences() const { return unknown_; }

 private:
  void put(char32_t glyph);
  void csi(std::string_view params, char final);
  void sgr(const std::vector<int>& params);

  int rows_, columns_;
  std::vector<VtCell> cells_;
  int row_ = 1, column_ = 1;
  bool pendingWrap_ = false;
  VtCell pen_;
  bool cursorVisible_ = true;
  bool autowrap_ = true;
  bool synchronized_ = false;
  int controlBytes_ = 0, wraps_ = 0, scrolls_ = 0, unknown_ = 0;
  // parser
  enum class State { kGround, kEscape, kCsi } state_ = State::kGround;
  std::string params_;
  char32_t codePoint_ = 0;
  int continuation_ = 0;
};

}  // namespace spt::tools
