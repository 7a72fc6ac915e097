// A terminal as far as the benchmarks need one: follows the bytes the program sends (cursor
// moves, erases, SGR colours, UTF-8 glyphs, DEC modes) on a grid of cells, and splits the stream
// into the program's frames. Also the lower bound of a frame's bytes. Measures; judges nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace spt::bench {

/// A colour as sent: a VGA colour number 0-15, or -1 for the terminal's own.
struct ModelCell {
  std::string glyph = " ";  ///< UTF-8
  int foreground = -1;
  int background = -1;
  bool blink = false;
  bool operator==(const ModelCell&) const = default;
  /// Shows no glyph: only its background can be seen.
  bool blank() const { return glyph == " " || glyph == "\u00A0"; }
  /// Whether a viewer can tell the two apart (a blank's foreground and blink cannot be seen).
  bool looksLike(const ModelCell& other) const;
};

class ScreenModel {
 public:
  ScreenModel(int rows, int columns);

  /// Interprets terminal output. Unknown sequences are counted and skipped.
  void feed(std::string_view bytes);

  const ModelCell& at(int row, int column) const {
    return cells_[size_t((row - 1) * columns_ + column - 1)];
  }
  int rows() const { return rows_; }
  int columns() const { return columns_; }
  int unknownSequences() const { return unknown_; }
  const std::vector<ModelCell>& cells() const { return cells_; }
  /// The colours the next glyph would get.
  const ModelCell& pen() const { return pen_; }

 private:
  void put(std::string glyph);
  void csi(std::string_view params, char final);
  void sgr(const std::vector<int>& params);
  void erase(size_t from, size_t to);

  int rows_, columns_;
  std::vector<ModelCell> cells_;
  int row_ = 1, column_ = 1;
  bool pendingWrap_ = false;
  bool autowrap_ = true;
  ModelCell pen_;
  int unknown_ = 0;
  enum class State { kGround, kEscape, kCsi } state_ = State::kGround;
  std::string params_;
  std::string glyph_;
  int continuation_ = 0;
};

/// Splits a terminal stream into frames: the bytes from each synchronized-output start
/// (ESC [?2026h) to its end (ESC [?2026l), both included.
class FrameSplitter {
 public:
  /// Takes more output; returns the frames it completed.
  std::vector<std::string> feed(std::string_view bytes);

 private:
  std::string pending_;
  bool inFrame_ = false;
};

enum class SgrColours { kSixteen, kTrueColour };

/// The lower bound of the bytes that draw these cells from a screen cleared to its most common
/// background: the UTF-8 bytes of every cell a clear does not already show (every non-blank
/// cell, and blanks of another background), plus one colour change where the attribute needed
/// changes, walking those cells in reading order. A colour change costs the shortest SGR that
/// turns the previous attribute into the next: ESC [, the changed parameters only (foreground
/// 30-37/90-97 or 38;2;r;g;b, background 40-47 or 48;2;r;g;b, blink 5/25) joined by ";", m. A
/// blank needs only its background. The clear's own background costs one such change.
struct LowerBound {
  size_t glyphBytes = 0;
  size_t colourBytes = 0;
  int cellsDrawn = 0;
  int colourChanges = 0;
  size_t total() const { return glyphBytes + colourBytes; }
};
LowerBound fullFrameBound(const std::vector<ModelCell>& cells, SgrColours colours);

/// The same for an update: only the cells that look different after, the pen starting from the
/// one the terminal had before, and no clear.
LowerBound updateBound(const std::vector<ModelCell>& before, const std::vector<ModelCell>& after,
                       const ModelCell& penBefore, SgrColours colours);

}  // namespace spt::bench
