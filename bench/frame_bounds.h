// The program's frames as the benchmarks count them: the terminal stream split into frames, and
// the lower bound of a frame's bytes, from the cells of the terminal model before and after it.
// Measures; judges nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vt/vt_screen.h"

namespace spt::bench {

using tools::VtCell;

/// Shows no glyph: only its background can be seen.
bool isBlank(const VtCell& cell);
/// Whether a viewer can tell the two apart (a blank's foreground and blink cannot be seen).
bool looksLike(const VtCell& a, const VtCell& b);
/// The VGA colour number 0-15 of a colour as the terminal shows it; -1 for the terminal's own,
/// -2 for one outside the palette.
int vgaNumber(int32_t colour);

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
LowerBound fullFrameBound(const std::vector<VtCell>& cells, SgrColours colours);

/// The same for an update: only the cells that look different after, the pen starting from the
/// one the terminal had before, and no clear.
LowerBound updateBound(const std::vector<VtCell>& before, const std::vector<VtCell>& after,
                       const VtCell& penBefore, SgrColours colours);

}  // namespace spt::bench
