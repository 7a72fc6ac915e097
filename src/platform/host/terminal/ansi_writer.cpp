// The frame diff. Only cells that differ from the front grid are sent; the pen and the cursor
// position are tracked so that colours are set and the cursor moved only when they change, and
// then by the shortest sequence. A repaint clears to the commonest background and skips blanks.
#include "platform/host/terminal/ansi_writer.h"

#include <algorithm>
#include <array>

#include "platform/cp437.h"

namespace spt::host {
namespace {

// VGA colour number (bits 0-2 of a colour) to the ANSI colour number of SGR 30-37 and 40-47:
// the PC counts blue, green, red; ANSI counts red, green, blue.
constexpr std::array<uint8_t, 8> kAnsiOfVga = {0, 4, 2, 6, 1, 5, 3, 7};
static_assert(kAnsiOfVga[1] == 4);  // blue
static_assert(kAnsiOfVga[6] == 3);  // brown is ANSI yellow

struct Rgb {
  uint8_t r, g, b;
};
// The VGA text-mode palette by colour number 0-15.
constexpr std::array<Rgb, 16> kVgaPalette = {{
    {0x00, 0x00, 0x00},
    {0x00, 0x00, 0xAA},
    {0x00, 0xAA, 0x00},
    {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00},
    {0xAA, 0x00, 0xAA},
    {0xAA, 0x55, 0x00},
    {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55},
    {0x55, 0x55, 0xFF},
    {0x55, 0xFF, 0x55},
    {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55},
    {0xFF, 0x55, 0xFF},
    {0xFF, 0xFF, 0x55},
    {0xFF, 0xFF, 0xFF},
}};
static_assert(kVgaPalette[6].g == 0x55);  // brown, not dark yellow

// Monochrome pen bits (the attribute layout, so the pen reads like one).
constexpr uint8_t kMonoBold = 0x08;
constexpr uint8_t kMonoReverse = 0x70;
constexpr uint8_t kBlink = 0x80;
// Reverse video in a colour mode, for a block sent as a blank (beyond the attribute's bits).
constexpr uint16_t kReverse = 0x100;

size_t digitsOf(unsigned n) {
  size_t count = 1;
  while (n >= 10)
    n /= 10, ++count;
  return count;
}

// Codes 0, 32 and 255 show nothing but their background.
bool isBlank(uint8_t character) {
  return cp437::toUnicode(character) == U' ';
}

void appendNumber(std::string& out, unsigned n) {
  char digits[10];
  int count = 0;
  do {
    digits[count++] = char('0' + n % 10);
    n /= 10;
  } while (n != 0);
  while (count > 0)
    out += digits[--count];
}

// Collects SGR parameters into one sequence.
class Sgr {
 public:
  explicit Sgr(std::string& out) : out_(out) {}
  ~Sgr() {
    if (any_) out_ += 'm';
  }
  void add(unsigned n) {
    out_ += any_ ? ";" : "\x1b[";
    any_ = true;
    appendNumber(out_, n);
  }
  void rgb(unsigned selector, Rgb c) {
    add(selector);
    add(2);
    add(c.r);
    add(c.g);
    add(c.b);
  }

 private:
  std::string& out_;
  bool any_ = false;
};

}  // namespace

uint8_t penOf(ColourMode mode, uint8_t attribute) noexcept {
  if (mode != ColourMode::kNone) return attribute;
  const uint8_t foreground = attribute & 0x0F;
  const uint8_t background = (attribute >> 4) & 0x07;
  uint8_t pen = attribute & kBlink;
  if (foreground & 0x08) pen |= kMonoBold;
  // As a monochrome adapter shows it: only a light background behind a black foreground is
  // reverse video; every other background is black.
  if (background == 7 && (foreground & 0x07) == 0) pen |= kMonoReverse;
  return pen;
}

AnsiWriter::AnsiWriter(ColourMode mode, int rows, int columns)
    : mode_(mode), rows_(rows), columns_(columns) {}

void AnsiWriter::resize(int rows, int columns) {
  rows_ = rows;
  columns_ = columns;
  bannerRow_ = banner_ && rows_ == kClassicRows && columns_ >= VideoMemory::kColumns;
  invalidate();
}

void AnsiWriter::setBannerRunning(bool running) {
  banner_ = running;
  const bool shown = banner_ && rows_ == kClassicRows && columns_ >= VideoMemory::kColumns;
  if (shown != bannerRow_) remapped_ = true;
  bannerRow_ = shown;
}

int AnsiWriter::terminalRowOf(int screenRow) const {
  if (bannerRow_ && screenRow == kClassicRows) return 0;
  if (bannerRow_ && screenRow == VideoMemory::kRows) return kClassicRows;
  return screenRow <= visibleRows() ? screenRow : 0;
}

void AnsiWriter::invalidate() {
  repaint_ = true;
  modesSet_ = false;
  penKnown_ = false;
  cursorRow_ = cursorColumn_ = 0;
  shown_ = Shown::kUnknown;
}

void AnsiWriter::moveTo(int row, int column, std::string& out) {
  if (row == cursorRow_ && column == cursorColumn_) return;
  // ESC [ n X, with n left out where it is 1 (the default).
  const auto sequence = [&](unsigned n, char final) {
    out += "\x1b[";
    if (n != 1) appendNumber(out, n);
    out += final;
  };
  const auto length = [](unsigned n) { return 3 + (n != 1 ? digitsOf(n) : 0); };
  // The cursor position (row;column), the column alone (CHA), forward (CUF), or the start of a
  // line further down (CNL, which never scrolls). The first of the shortest wins.
  size_t best = 3 + (row != 1 || column != 1 ? digitsOf(unsigned(row)) : 0) +
                (column != 1 ? 1 + digitsOf(unsigned(column)) : 0);
  char how = 'H';
  if (row == cursorRow_) {
    if (length(unsigned(column)) < best) best = length(unsigned(column)), how = 'G';
    if (cursorColumn_ != 0 && column > cursorColumn_ &&
        length(unsigned(column - cursorColumn_)) < best)
      best = length(unsigned(column - cursorColumn_)), how = 'C';
  } else if (cursorRow_ != 0 && row > cursorRow_ && column == 1 &&
             length(unsigned(row - cursorRow_)) < best) {
    how = 'E';
  }
  switch (how) {
    case 'G':
      sequence(unsigned(column), 'G');
      break;
    case 'C':
      sequence(unsigned(column - cursorColumn_), 'C');
      break;
    case 'E':
      sequence(unsigned(row - cursorRow_), 'E');
      break;
    default:
      out += "\x1b[";
      if (row != 1 || column != 1) appendNumber(out, unsigned(row));
      if (column != 1) {
        out += ';';
        appendNumber(out, unsigned(column));
      }
      out += 'H';
  }
  cursorRow_ = row;
  cursorColumn_ = column;
}

void AnsiWriter::advanceTo(const VideoMemory::Screen& screen, int row, int column,
                           std::string& out) {
  if (row == cursorRow_ && cursorColumn_ != 0 && column > cursorColumn_ && penKnown_) {
    // Sending the cells between again costs their glyphs; a move costs three bytes or more.
    const unsigned n = unsigned(column - cursorColumn_);
    const size_t move = std::min(3 + (n != 1 ? digitsOf(n) : 0), 3 + digitsOf(unsigned(column)));
    std::string glyphs;
    bool same = true;
    for (int c = cursorColumn_; c < column && same && glyphs.size() < move; ++c) {
      const VideoMemory::Cell cell = screen[VideoMemory::indexOf(screenRowOf(row), c)];
      same = front_[VideoMemory::indexOf(row, c)] == cell && penShows(cell) &&
             inCurrentSet(cell.character);
      if (ascii_) {
        glyphs += cp437::terminalAscii(cell.character).ch;
      } else {
        cp437::appendUtf8(glyphs, cell.character);
      }
    }
    if (same && glyphs.size() < move) {
      out += glyphs;
      cursorColumn_ = column;
      return;
    }
  }
  moveTo(row, column, out);
}

int AnsiWriter::blankBackground(uint16_t pen) const {
  if (mode_ == ColourMode::kNone) return pen & kMonoReverse ? 7 : 0;
  if (pen & kReverse) return -2;
  return (pen >> 4) & 0x07;
}

uint16_t AnsiWriter::cellPen(VideoMemory::Cell cell) const {
  const uint16_t pen = penOf(mode_, cell.attribute);
  if (!ascii_ || !cp437::terminalAscii(cell.character).reverse) return pen;
  return mode_ == ColourMode::kNone ? uint16_t(pen ^ kMonoReverse) : uint16_t(pen | kReverse);
}

bool AnsiWriter::inCurrentSet(uint8_t character) const {
  return !ascii_ || cp437::terminalAscii(character).lineDrawing == graphics_;
}

void AnsiWriter::appendGlyph(std::string& out, uint8_t character) {
  if (!ascii_) {
    cp437::appendUtf8(out, character);  // codes 0-31 come out as their glyphs
    return;
  }
  const cp437::AsciiGlyph glyph = cp437::terminalAscii(character);
  if (glyph.lineDrawing != graphics_) {
    out += glyph.lineDrawing ? "\x1b(0" : "\x1b(B";
    graphics_ = glyph.lineDrawing;
  }
  out += glyph.ch;
}

bool AnsiWriter::penShows(VideoMemory::Cell cell) const {
  const uint16_t pen = cellPen(cell);
  if (isBlank(cell.character)) return blankBackground(pen) == blankBackground(pen_);
  return pen == pen_;
}

uint8_t AnsiWriter::clearPen(const VideoMemory::Screen& screen) const {
  const int rows = visibleRows();
  const int columns = visibleColumns();
  std::array<int, 8> backgrounds{};
  for (int row = 1; row <= rows; ++row) {
    for (int column = 1; column <= columns; ++column) {
      const VideoMemory::Cell cell = screen[VideoMemory::indexOf(screenRowOf(row), column)];
      if (isBlank(cell.character))
        ++backgrounds[size_t(blankBackground(penOf(mode_, cell.attribute)))];
    }
  }
  const auto commonest = std::max_element(backgrounds.begin(), backgrounds.end());
  uint8_t pen = penOf(mode_, screen[0].attribute);  // with no blank at all, the first cell's
  if (*commonest > 0) {
    const int background = int(commonest - backgrounds.begin());
    std::array<int, 256> pens{};
    for (int row = 1; row <= rows; ++row) {
      for (int column = 1; column <= columns; ++column) {
        const VideoMemory::Cell cell = screen[VideoMemory::indexOf(screenRowOf(row), column)];
        const uint8_t cellPen = penOf(mode_, cell.attribute);
        if (isBlank(cell.character) && blankBackground(cellPen) == background) ++pens[cellPen];
      }
    }
    pen = uint8_t(std::max_element(pens.begin(), pens.end()) - pens.begin());
  }
  // Without colour only the terminal's own background is sure to be what an erase leaves.
  if (mode_ == ColourMode::kNone) pen &= uint8_t(~kMonoReverse);
  return pen;
}

void AnsiWriter::setPen(uint16_t pen, std::string& out) {
  if (penKnown_ && pen == pen_) return;
  const bool fresh = !penKnown_;
  const uint16_t changed = fresh ? 0x1FF : uint16_t(pen ^ pen_);
  Sgr sgr(out);
  if (fresh) sgr.add(0);  // whatever the terminal had (bold, underline...) goes
  if (changed & kBlink) {
    if (pen & kBlink) {
      sgr.add(5);
    } else if (!fresh) {
      sgr.add(25);
    }
  }
  if (mode_ == ColourMode::kNone) {
    if (changed & kMonoBold) {
      if (pen & kMonoBold) {
        sgr.add(1);
      } else if (!fresh) {
        sgr.add(22);
      }
    }
    if (changed & kMonoReverse) {
      if (pen & kMonoReverse) {
        sgr.add(7);
      } else if (!fresh) {
        sgr.add(27);
      }
    }
  } else {
    const uint8_t foreground = pen & 0x0F;
    const uint8_t background = (pen >> 4) & 0x07;
    if (changed & 0x0F) {
      if (mode_ == ColourMode::kTrueColour) {
        sgr.rgb(38, kVgaPalette[foreground]);
      } else {
        sgr.add((foreground & 0x08 ? 90u : 30u) + kAnsiOfVga[foreground & 0x07]);
      }
    }
    if (changed & 0x70) {
      if (mode_ == ColourMode::kTrueColour) {
        sgr.rgb(48, kVgaPalette[background]);
      } else {
        sgr.add(40u + kAnsiOfVga[background]);
      }
    }
    if (changed & kReverse) {
      if (pen & kReverse) {
        sgr.add(7);
      } else if (!fresh) {
        sgr.add(27);
      }
    }
  }
  pen_ = pen;
  penKnown_ = true;
}

void AnsiWriter::frame(const VideoMemory::Screen& screen, VideoMemory::Cursor cursor,
                       std::string& out, uint32_t changedRows) {
  out.clear();
  const int rows = visibleRows();
  const int columns = visibleColumns();
  bool opened = false;
  auto open = [&] {
    if (opened) return;
    opened = true;
    out += kSyncBegin;
    if (!modesSet_) {
      out += "\x1b[?7l";  // autowrap off: the last column can never wrap or scroll
      modesSet_ = true;
    }
  };

  // After a clear, the background the terminal shows everywhere; -1 when it is not known.
  int cleared = -1;
  if (repaint_) {
    open();
    out += "\x1b[H";
    penKnown_ = false;
    cursorRow_ = cursorColumn_ = 1;
    const bool beyond = rows_ > rows || columns_ > columns;  // terminal cells outside the screen
    if (mode_ == ColourMode::kNone || (colourErase_ && !beyond)) {
      setPen(clearPen(screen), out);
      cleared = blankBackground(pen_);
      out += "\x1b[2J";
    } else if (colourErase_) {
      // The terminal outside the screen keeps its own colours: cleared plainly, then the
      // screen's rows erased (ECH) in their commonest background.
      out += "\x1b[0m\x1b[2J";
      setPen(clearPen(screen), out);
      cleared = blankBackground(pen_);
      for (int row = 1; row <= rows; ++row) {
        moveTo(row, 1, out);
        out += "\x1b[";
        appendNumber(out, unsigned(columns));
        out += 'X';
      }
    } else {
      out += "\x1b[0m\x1b[2J";  // the erase leaves the terminal's own colours: every cell is drawn
    }
  }
  for (int row = 1; row <= rows; ++row) {
    const int shown = screenRowOf(row);
    if (!repaint_ && !(changedRows & VideoMemory::rowBit(shown)) &&
        !(remapped_ && row == kClassicRows))
      continue;
    for (int column = 1; column <= columns; ++column) {
      const int index = VideoMemory::indexOf(row, column);
      const VideoMemory::Cell cell = screen[VideoMemory::indexOf(shown, column)];
      if (repaint_) {
        front_[index] = cell;
        if (isBlank(cell.character) && blankBackground(penOf(mode_, cell.attribute)) == cleared)
          continue;
      } else if (front_[index] == cell) {
        continue;
      }
      open();
      advanceTo(screen, row, column, out);
      if (!penKnown_ || !penShows(cell)) {
        const uint16_t pen = cellPen(cell);
        // A blank needs only its background from the pen.
        const uint16_t background = mode_ == ColourMode::kNone ? kMonoReverse : 0x70;
        setPen(penKnown_ && isBlank(cell.character)
                   ? uint16_t((pen_ & ~background & ~kReverse) | (pen & background))
                   : pen,
               out);
      }
      appendGlyph(out, cell.character);
      front_[index] = cell;
      // In the terminal's last column the cursor stays put; elsewhere it steps right.
      cursorColumn_ = column < columns_ ? column + 1 : 0;
    }
  }
  repaint_ = false;
  remapped_ = false;

  const int cursorRow = cursor.row >= 1 ? terminalRowOf(cursor.row) : 0;
  const bool show =
      cursor.visible && cursorRow >= 1 && cursor.column >= 1 && cursor.column <= columns;
  if (show) {
    if (shown_ != Shown::kVisible || cursorRow_ != cursorRow || cursorColumn_ != cursor.column) {
      open();
      moveTo(cursorRow, cursor.column, out);
      if (shown_ != Shown::kVisible) out += "\x1b[?25h";
      shown_ = Shown::kVisible;
    }
  } else if (shown_ != Shown::kHidden) {
    open();
    out += "\x1b[?25l";
    shown_ = Shown::kHidden;
  }
  // Between frames the terminal is in its own character set: a hand-back finds it so.
  if (graphics_) {
    out += "\x1b(B";
    graphics_ = false;
  }
  if (opened) out += kSyncEnd;
}

void AnsiWriter::finish(std::string& out) {
  const int rows = visibleRows();
  const int columns = visibleColumns();
  out += "\x1b[0m\x1b[?7h";
  cursorRow_ = cursorColumn_ = 0;  // force the move: the frame may have left it elsewhere
  if (rows >= 1 && columns >= 1) {
    moveTo(rows, 1, out);
    if (rows == VideoMemory::kRows) {
      // The last row holds only the banner: erased in the terminal's own colours, it takes the
      // prompt, and the shell's lines come below it.
      out += "\x1b[";
      appendNumber(out, unsigned(columns));
      out += 'X';
    } else {
      out += "\r\n";  // the terminal's last row is screen text: the prompt goes below it
    }
  }
  out += "\x1b[?25h";
  invalidate();
}

std::string plainText(const VideoMemory::Screen& screen, bool ascii) {
  std::string text;
  text.reserve(VideoMemory::kCells + VideoMemory::kRows);
  for (int row = 1; row <= VideoMemory::kRows; ++row) {
    std::string line;
    for (int column = 1; column <= VideoMemory::kColumns; ++column) {
      const uint8_t character = screen[VideoMemory::indexOf(row, column)].character;
      if (ascii) {
        line += cp437::plainAscii(character);
      } else {
        cp437::appendUtf8(line, character);
      }
    }
    const size_t end = line.find_last_not_of(' ');
    line.resize(end == std::string::npos ? 0 : end + 1);
    text += line;
    text += '\n';
  }
  return text;
}

}  // namespace spt::host
