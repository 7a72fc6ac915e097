// The benchmarks' terminal: ECMA-48 cursor moves (CUP, CHA, CUF, CUB, CNL), erases (ED, EL, ECH)
// with the pen's background as xterm does, SGR in 16 and 24-bit colours, DEC private modes; and
// the frame lower bounds.
#include "screen_model.h"

#include <algorithm>
#include <array>
#include <map>

namespace spt::bench {
namespace {

// ANSI colour number (red, green, blue order) to the VGA number (blue, green, red order).
constexpr std::array<int, 8> kVgaOfAnsi = {0, 4, 2, 6, 1, 5, 3, 7};
// ANSI order is its own inverse here: VGA number to the ANSI number of SGR 30-37.
constexpr std::array<int, 8> kAnsiOfVga = {0, 4, 2, 6, 1, 5, 3, 7};

// The VGA text palette by colour number, 0xRRGGBB.
constexpr std::array<uint32_t, 16> kPalette = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

int vgaOfRgb(uint32_t rgb) {
  for (int i = 0; i < 16; ++i)
    if (kPalette[size_t(i)] == rgb) return i;
  return -2;  // a colour outside the palette: never equal to one of ours
}

size_t digits(unsigned n) {
  size_t count = 1;
  while (n >= 10)
    n /= 10, ++count;
  return count;
}

// The SGR parameter text of one colour: "37", "97", "44", or "38;2;170;170;170".
size_t colourParameterBytes(int colour, SgrColours colours) {
  if (colours == SgrColours::kSixteen) return 2;  // 30-37, 90-97, 40-47
  const uint32_t rgb = colour >= 0 ? kPalette[size_t(colour)] : 0;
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

Need needOf(const ModelCell& cell) {
  return {cell.foreground, cell.background, cell.blink, !cell.blank()};
}

}  // namespace

bool ModelCell::looksLike(const ModelCell& other) const {
  if (blank() && other.blank()) return background == other.background;
  return glyph == other.glyph && foreground == other.foreground && background == other.background &&
         blink == other.blink;
}

ScreenModel::ScreenModel(int rows, int columns)
    : rows_(rows), columns_(columns), cells_(size_t(rows * columns)) {}

void ScreenModel::feed(std::string_view bytes) {
  for (char ch : bytes) {
    const auto b = uint8_t(ch);
    switch (state_) {
      case State::kGround:
        if (continuation_ > 0) {
          glyph_ += char(b);
          if (--continuation_ == 0) put(std::move(glyph_));
        } else if (b == 0x1B) {
          state_ = State::kEscape;
        } else if (b == '\r') {
          column_ = 1, pendingWrap_ = false;
        } else if (b == '\n') {
          pendingWrap_ = false;
          row_ = std::min(row_ + 1, rows_);
        } else if (b == '\b') {
          column_ = std::max(column_ - 1, 1), pendingWrap_ = false;
        } else if (b < 0x20 || b == 0x7F) {
          // BEL and the like draw nothing
        } else if (b < 0x80) {
          put(std::string(1, char(b)));
        } else {
          glyph_.assign(1, char(b));
          continuation_ = (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : 3;
        }
        break;
      case State::kEscape:
        if (b == '[') {
          state_ = State::kCsi;
          params_.clear();
        } else {
          ++unknown_;
          state_ = State::kGround;
        }
        break;
      case State::kCsi:
        if (b >= 0x20 && b <= 0x3F) {
          params_ += char(b);
        } else {
          csi(params_, char(b));
          state_ = State::kGround;
        }
        break;
    }
  }
}

void ScreenModel::put(std::string glyph) {
  if (pendingWrap_) {
    pendingWrap_ = false;
    if (autowrap_) {
      column_ = 1;
      row_ = std::min(row_ + 1, rows_);
    }
  }
  ModelCell& cell = cells_[size_t((row_ - 1) * columns_ + column_ - 1)];
  cell = pen_;
  cell.glyph = std::move(glyph);
  if (column_ == columns_) {
    pendingWrap_ = true;
  } else {
    ++column_;
  }
}

void ScreenModel::erase(size_t from, size_t to) {
  ModelCell blank;
  blank.background = pen_.background;  // the erase takes the pen's background (bce)
  for (size_t i = from; i < to && i < cells_.size(); ++i)
    cells_[i] = blank;
}

void ScreenModel::csi(std::string_view text, char final) {
  const bool isPrivate = !text.empty() && text[0] == '?';
  if (isPrivate) text.remove_prefix(1);
  std::vector<int> params;
  int value = -1;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      value = (value < 0 ? 0 : value) * 10 + (c - '0');
    } else if (c == ';') {
      params.push_back(value);
      value = -1;
    } else {
      ++unknown_;
      return;
    }
  }
  params.push_back(value);
  auto param = [&](size_t i, int fallback) {
    return i < params.size() && params[i] > 0 ? params[i] : fallback;
  };
  if (isPrivate) {
    if (final == 'h' || final == 'l') {
      if (param(0, 0) == 7) autowrap_ = final == 'h';
    } else {
      ++unknown_;
    }
    return;
  }
  const size_t here = size_t((row_ - 1) * columns_ + column_ - 1);
  switch (final) {
    case 'H':
      row_ = std::min(param(0, 1), rows_);
      column_ = std::min(param(1, 1), columns_);
      pendingWrap_ = false;
      break;
    case 'G':
      column_ = std::min(param(0, 1), columns_);
      pendingWrap_ = false;
      break;
    case 'C':
      column_ = std::min(column_ + param(0, 1), columns_);
      pendingWrap_ = false;
      break;
    case 'D':
      column_ = std::max(column_ - param(0, 1), 1);
      pendingWrap_ = false;
      break;
    case 'E':
      row_ = std::min(row_ + param(0, 1), rows_);
      column_ = 1;
      pendingWrap_ = false;
      break;
    case 'J':
      if (param(0, 0) == 2) {
        erase(0, cells_.size());
      } else {
        ++unknown_;
      }
      break;
    case 'K':
      if (param(0, 0) == 0) {
        erase(here, size_t(row_ * columns_));
      } else {
        ++unknown_;
      }
      break;
    case 'X':
      erase(here, std::min(here + size_t(param(0, 1)), size_t(row_ * columns_)));
      break;
    case 'm':
      sgr(params);
      break;
    default:
      ++unknown_;
  }
}

void ScreenModel::sgr(const std::vector<int>& params) {
  for (size_t i = 0; i < params.size(); ++i) {
    const int p = params[i] < 0 ? 0 : params[i];
    auto extended = [&](int& colour) {
      if (i + 4 < params.size() && params[i + 1] == 2) {
        colour = vgaOfRgb(uint32_t(params[i + 2] << 16 | params[i + 3] << 8 | params[i + 4]));
        i += 4;
      } else if (i + 2 < params.size() && params[i + 1] == 5) {
        const int n = params[i + 2];
        colour = n < 16 ? kVgaOfAnsi[size_t(n & 7)] + (n & 8) : -2;
        i += 2;
      } else {
        ++unknown_;
        i = params.size();
      }
    };
    if (p == 0) {
      pen_ = ModelCell{};
    } else if (p == 5) {
      pen_.blink = true;
    } else if (p == 25) {
      pen_.blink = false;
    } else if (p >= 30 && p <= 37) {
      pen_.foreground = kVgaOfAnsi[size_t(p - 30)];
    } else if (p >= 90 && p <= 97) {
      pen_.foreground = kVgaOfAnsi[size_t(p - 90)] + 8;
    } else if (p >= 40 && p <= 47) {
      pen_.background = kVgaOfAnsi[size_t(p - 40)];
    } else if (p == 38) {
      extended(pen_.foreground);
    } else if (p == 48) {
      extended(pen_.background);
    } else if (p == 39) {
      pen_.foreground = -1;
    } else if (p == 49) {
      pen_.background = -1;
    }
    // bold, reverse and the like do not occur in colour; they change no colour here
  }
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

LowerBound fullFrameBound(const std::vector<ModelCell>& cells, SgrColours colours) {
  LowerBound bound;
  std::map<int, int> backgrounds;
  for (const ModelCell& cell : cells)
    if (cell.blank()) ++backgrounds[cell.background];
  int clear = -1, most = -1;
  for (const auto& [colour, count] : backgrounds)
    if (count > most) clear = colour, most = count;

  Pen pen;
  bound.colourBytes += change(pen, {0, clear, false, false}, colours, bound.colourChanges);
  for (const ModelCell& cell : cells) {
    if (cell.blank() && cell.background == clear) continue;
    bound.glyphBytes += cell.glyph.size();
    ++bound.cellsDrawn;
    bound.colourBytes += change(pen, needOf(cell), colours, bound.colourChanges);
  }
  return bound;
}

LowerBound updateBound(const std::vector<ModelCell>& before, const std::vector<ModelCell>& after,
                       const ModelCell& penBefore, SgrColours colours) {
  LowerBound bound;
  Pen pen{penBefore.foreground, penBefore.background, int(penBefore.blink)};
  for (size_t i = 0; i < after.size() && i < before.size(); ++i) {
    if (before[i].looksLike(after[i])) continue;
    bound.glyphBytes += after[i].glyph.size();
    ++bound.cellsDrawn;
    bound.colourBytes += change(pen, needOf(after[i]), colours, bound.colourChanges);
  }
  return bound;
}

}  // namespace spt::bench
