// The terminal model: enough of ECMA-48 and xterm for what the display sends and tmux captures
// (CUP, CHA, CUF, CNL, ED, ECH, SGR with 16, 256 and 24-bit colours, DEC modes 7, 25, 2026),
// nothing else.
#include "vt/vt_screen.h"

#include <algorithm>
#include <array>

namespace spt::tools {
namespace {

// ANSI colour number (red, green, blue order) to the VGA number (blue, green, red order).
constexpr std::array<int, 8> kVgaOfAnsi = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr std::array<int32_t, 16> kPalette = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

int32_t ansiColour(int n) {  // 0-15 in ANSI order
  // Only the low three bits are reordered; the bright bit (8) is the same in both numberings. So 9
  // becomes 4 + 8 = 12, which is 0xFF5555.
  return kPalette[kVgaOfAnsi[n & 7] + (n & 8)];
}

}  // namespace

int32_t vgaColour(int colour) {
  return kPalette[colour & 15];
}

// Both sizes must be at least 1: the cursor starts at row 1, column 1, and put() writes there
// unchecked.
VtScreen::VtScreen(int rows, int columns)
    : rows_(rows), columns_(columns), cells_(size_t(rows * columns)) {}

// Parser state lives in members, so an escape sequence or a multi-byte character may be split
// between two calls.
void VtScreen::feed(std::string_view bytes) {
  for (char ch : bytes) {
    const auto b = uint8_t(ch);
    switch (state_) {
      case State::kGround:
        // Tested before anything else so that bytes of an unfinished UTF-8 character aren't read
        // as controls or text. Each adds six bits: E2 94 80 goes from 0x02 to 0x94 to 0x2500,
        // which is then put.
        if (continuation_ > 0) {
          codePoint_ = (codePoint_ << 6) | (b & 0x3F);
          if (--continuation_ == 0) put(codePoint_);
        } else if (b == 0x1B) {
          state_ = State::kEscape;
        } else if (b < 0x20 || b == 0x7F) {
          // Carriage return and line feed are counted too, although they also act.
          ++controlBytes_;
          if (b == '\r') column_ = 1, pendingWrap_ = false;
          if (b == '\n') {
            pendingWrap_ = false;
            // On the last row only the counter changes; the grid's contents stay where they are.
            if (row_ == rows_) {
              ++scrolls_;
            } else {
              ++row_;
            }
          }
        } else if (b < 0x80) {
          put(b);
        } else if ((b & 0xE0) == 0xC0) {
          codePoint_ = b & 0x1F, continuation_ = 1;
        } else if ((b & 0xF0) == 0xE0) {
          codePoint_ = b & 0x0F, continuation_ = 2;
        } else {
          codePoint_ = b & 0x07, continuation_ = 3;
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

// Wrapping is deferred: a glyph in the last column leaves the cursor there and sets pendingWrap_,
// and only a further glyph counts as a wrap. A row can thus be filled exactly without a fault.
void VtScreen::put(char32_t glyph) {
  if (pendingWrap_) {
    ++wraps_;  // a glyph past the last column: wraps, or overwrites the last cell
    pendingWrap_ = false;
    if (autowrap_) {
      column_ = 1;
      if (row_ == rows_) {
        ++scrolls_;
      } else {
        ++row_;
      }
    }
  }
  // Rows and columns count from 1: with 80 columns, row 2, column 3 is index 82.
  VtCell& cell = cells_[size_t((row_ - 1) * columns_ + column_ - 1)];
  cell = pen_;
  cell.glyph = glyph;
  if (column_ == columns_) {
    pendingWrap_ = true;
  } else {
    ++column_;
  }
}

void VtScreen::csi(std::string_view text, char final) {
  const bool isPrivate = !text.empty() && text[0] == '?';
  if (isPrivate) text.remove_prefix(1);
  std::vector<int> params;
  // -1 marks an omitted parameter, so ";5" gives {-1, 5}. Empty text still gives {-1}, which lets
  // a bare SGR reach sgr() as a reset.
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
  // Zero counts as omitted, so cursor positions and distances are never below 1 when the fallback
  // is 1.
  auto param = [&](size_t i, int fallback) {
    return i < params.size() && params[i] > 0 ? params[i] : fallback;
  };
  if (isPrivate) {
    if (final != 'h' && final != 'l') {
      ++unknown_;
      return;
    }
    const bool on = final == 'h';
    switch (param(0, 0)) {
      case 7:
        autowrap_ = on;
        break;
      case 25:
        cursorVisible_ = on;
        break;
      case 2026:
        synchronized_ = on;
        break;
      default:
        ++unknown_;
    }
    return;
  }
  switch (final) {
    case 'H':
      // Clamping keeps the cursor inside the grid, which put() relies on for its index. Moving
      // also cancels a deferred wrap.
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
    case 'E':
      row_ = std::min(row_ + param(0, 1), rows_);
      column_ = 1;
      pendingWrap_ = false;
      break;
    case 'J':
      if (param(0, 0) != 2) ++unknown_;
      // Erased cells keep the pen's background but lose its other attributes; the cursor and a
      // deferred wrap are untouched.
      for (VtCell& cell : cells_) {
        cell = VtCell{};
        cell.background = pen_.background;
      }
      break;
    case 'X':  // erases characters from the cursor on, in the pen's background; does not move
      // Stops at the row's end: with 80 columns, erasing 10 from column 78 clears 78 to 80.
      for (int c = column_; c < column_ + param(0, 1) && c <= columns_; ++c) {
        VtCell& cell = cells_[size_t((row_ - 1) * columns_ + c - 1)];
        cell = VtCell{};
        cell.background = pen_.background;
      }
      break;
    case 'm':
      sgr(params);
      break;
    default:
      ++unknown_;
  }
}

void VtScreen::sgr(const std::vector<int>& params) {
  for (size_t i = 0; i < params.size(); ++i) {
    const int p = params[i] < 0 ? 0 : params[i];
    // Captures the loop's index and moves it past the colour's own parameters. In 38;5;9;1 it sets
    // 0xFF5555 and leaves i at 2, so the loop reads 1 next, as bold.
    auto extended = [&](int32_t& colour) {
      if (i + 2 < params.size() && params[i + 1] == 5) {
        const int n = params[i + 2];
        if (n < 16) {
          colour = ansiColour(n);
        } else {
          ++unknown_;
        }
        i += 2;
      } else if (i + 4 < params.size() && params[i + 1] == 2) {
        colour = params[i + 2] << 16 | params[i + 3] << 8 | params[i + 4];
        i += 4;
      } else {
        ++unknown_;
        // Ends the loop, since the remaining numbers can't be told apart from attributes.
        i = params.size();
      }
    };
    if (p == 0) {
      const char32_t keep = pen_.glyph;
      pen_ = VtCell{};
      pen_.glyph = keep;
    } else if (p == 1) {
      pen_.bold = true;
    } else if (p == 22) {
      pen_.bold = false;
    } else if (p == 5) {
      pen_.blink = true;
    } else if (p == 25) {
      pen_.blink = false;
    } else if (p == 7) {
      pen_.reverse = true;
    } else if (p == 27) {
      pen_.reverse = false;
    } else if (p >= 30 && p <= 37) {
      pen_.foreground = ansiColour(p - 30);
    } else if (p >= 90 && p <= 97) {
      pen_.foreground = ansiColour(p - 90 + 8);
    } else if (p >= 40 && p <= 47) {
      pen_.background = ansiColour(p - 40);
    } else if (p >= 100 && p <= 107) {
      pen_.background = ansiColour(p - 100 + 8);
    } else if (p == 39) {
      pen_.foreground = kDefault;
    } else if (p == 49) {
      pen_.background = kDefault;
    } else if (p == 38) {
      extended(pen_.foreground);
    } else if (p == 48) {
      extended(pen_.background);
    } else {
      ++unknown_;
    }
  }
}

}  // namespace spt::tools
