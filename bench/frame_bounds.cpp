// Frames and their lower bounds, reckoned in VGA colour numbers as the display code sends them:
// the shortest SGR for each change of colour and the UTF-8 bytes of each glyph drawn.
#include "frame_bounds.h"

#include <algorithm>
#include <map>

namespace spt::bench {
namespace {

size_t digits(unsigned n) {
  size_t count = 1;
  while (n >= 10)
    n /= 10, ++count;
  return count;
}

// The SGR parameter text of one colour: "37", "97", "44", or "38;2;170;170;170".
size_t colourParameterBytes(int colour, SgrColours colours) {
  if (colours == SgrColours::kSixteen) return 2;  // 30-37, 90-97, 40-47
  const auto rgb = uint32_t(colour >= 0 ? tools::vgaColour(colour) : 0);
  return 5 + digits(rgb >> 16) + 1 + digits((rgb >> 8) & 0xFF) + 1 + digits(rgb & 0xFF);
}

// What a cell needs from the pen: a glyph its colours and blink, a blank its background only.
struct Need {
  int foreground, background;
  bool blink;
  bool glyph;
};

struct Pen {
  int foreground = -3, background = -3;  // -3: not known
  int blink = -1;
};

// Bytes of the shortest SGR that makes pen show need; 0 when it already does. Updates pen.
size_t change(Pen& pen, const Need& need, SgrColours colours, int& changes) {
  size_t parameters = 0, count = 0;
  if (need.glyph && pen.foreground != need.foreground) {
    parameters += colourParameterBytes(need.foreground, colours), ++count;
    pen.foreground = need.foreground;
  }
  if (pen.background != need.background) {
    parameters += colourParameterBytes(need.background, colours), ++count;
    pen.background = need.background;
  }
  if (need.glyph && pen.blink != int(need.blink)) {
    parameters += need.blink ? 1 : 2, ++count;
    pen.blink = int(need.blink);
  }
  if (count == 0) return 0;
  ++changes;
  return 2 + parameters + (count - 1) + 1;  // ESC [ ... m
}

Need needOf(const VtCell& cell) {
  return {vgaNumber(cell.foreground), vgaNumber(cell.background), cell.blink, !isBlank(cell)};
}

// The UTF-8 bytes of a glyph.
size_t utf8Bytes(char32_t glyph) {
  return glyph < 0x80 ? 1 : glyph < 0x800 ? 2 : glyph < 0x10000 ? 3 : 4;
}

}  // namespace

bool isBlank(const VtCell& cell) {
  return cell.glyph == U' ' || cell.glyph == U'\u00A0';
}

bool looksLike(const VtCell& a, const VtCell& b) {
  if (isBlank(a) && isBlank(b)) return a.background == b.background;
  return a.glyph == b.glyph && a.foreground == b.foreground && a.background == b.background &&
         a.blink == b.blink;
}

int vgaNumber(int32_t colour) {
  if (colour == tools::kDefault) return -1;
  for (int i = 0; i < 16; ++i)
    if (tools::vgaColour(i) == colour) return i;
  return -2;  // a colour outside the palette: never equal to one of ours
}

std::vector<std::string> FrameSplitter::feed(std::string_view bytes) {
  static constexpr std::string_view kBegin = "\x1b[?2026h", kEnd = "\x1b[?2026l";
  std::vector<std::string> frames;
  pending_.append(bytes);
  size_t used = 0;
  for (;;) {
    if (!inFrame_) {
      const size_t begin = pending_.find(kBegin, used);
      if (begin == std::string::npos) {
        // Keep a tail that may be the start of a marker.
        used = std::max(
            used, pending_.size() > kBegin.size() ? pending_.size() - kBegin.size() : size_t(0));
        break;
      }
      used = begin;
      inFrame_ = true;
    }
    const size_t end = pending_.find(kEnd, used);
    if (end == std::string::npos) break;
    frames.push_back(pending_.substr(used, end + kEnd.size() - used));
    used = end + kEnd.size();
    inFrame_ = false;
  }
  pending_.erase(0, used);
  return frames;
}

LowerBound fullFrameBound(const std::vector<VtCell>& cells, SgrColours colours) {
  LowerBound bound;
  std::map<int, int> backgrounds;
  for (const VtCell& cell : cells)
    if (isBlank(cell)) ++backgrounds[vgaNumber(cell.background)];
  int clear = -1, most = -1;
  for (const auto& [colour, count] : backgrounds)
    if (count > most) clear = colour, most = count;

  Pen pen;
  bound.colourBytes += change(pen, {0, clear, false, false}, colours, bound.colourChanges);
  for (const VtCell& cell : cells) {
    if (isBlank(cell) && vgaNumber(cell.background) == clear) continue;
    bound.glyphBytes += utf8Bytes(cell.glyph);
    ++bound.cellsDrawn;
    bound.colourBytes += change(pen, needOf(cell), colours, bound.colourChanges);
  }
  return bound;
}

LowerBound updateBound(const std::vector<VtCell>& before, const std::vector<VtCell>& after,
                       const VtCell& penBefore, SgrColours colours) {
  LowerBound bound;
  Pen pen{vgaNumber(penBefore.foreground), vgaNumber(penBefore.background), int(penBefore.blink)};
  for (size_t i = 0; i < after.size() && i < before.size(); ++i) {
    if (looksLike(before[i], after[i])) continue;
    bound.glyphBytes += utf8Bytes(after[i].glyph);
    ++bound.cellsDrawn;
    bound.colourBytes += change(pen, needOf(after[i]), colours, bound.colourChanges);
  }
  return bound;
}

}  // namespace spt::bench
