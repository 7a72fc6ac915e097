// The text console: the character rule, line ends and scrolling, print zones, the prompted line.
// Writes cells and the hardware cursor into the video memory only; keys and the bell come
// through the device interfaces. Runs of plain characters go to the screen a row at a time.
#include "console/text_console.h"

#include <algorithm>
#include <vector>

#include "console/number_format.h"
#include "platform/run_time_error.h"

namespace spt {
namespace {

constexpr int kRows = VideoMemory::kRows;
constexpr int kColumns = VideoMemory::kColumns;
constexpr int kScrollRows = 24;  // rows 1..24 scroll; row 25 never does
constexpr int kPendingWrap = kColumns + 1;

// The codes below 32 that act instead of showing their glyph: bell, tab, line feed, home, form
// feed, carriage return, and the four cursor moves 28..31.
constexpr uint32_t kControlCodes = 1u << 7 | 1u << 9 | 1u << 10 | 1u << 11 | 1u << 12 | 1u << 13 |
                                   1u << 28 | 1u << 29 | 1u << 30 | 1u << 31;

constexpr bool isControl(uint8_t c) {
  return c < 32 && ((kControlCodes >> c) & 1u) != 0;
}
static_assert(isControl(7) && isControl(13) && isControl(31));
static_assert(!isControl(8) && !isControl(0) && !isControl(27) && !isControl(32));

// Eighty blanks, for whole-row writes.
constexpr std::string_view kBlankRow =
    "                                                                                ";
static_assert(kBlankRow.size() == kColumns);

void invalidArgument() {
  throw RunTimeError(errc::kInvalidArgument);
}

// The one text item of an answer, or nothing when the answer holds a further item.
std::optional<std::string> answerItem(std::string_view line) {
  const size_t first = line.find_first_not_of(" \t");
  if (first == std::string_view::npos) return std::string();
  line.remove_prefix(first);
  if (line.front() == '"') {
    const size_t close = line.find('"', 1);
    if (close == std::string_view::npos) return std::string(line.substr(1));
    // Only blanks may follow the closing quote; a comma (or any other text) is one item more.
    if (line.find_first_not_of(" \t", close + 1) != std::string_view::npos) return std::nullopt;
    return std::string(line.substr(1, close - 1));
  }
  if (line.find(',') != std::string_view::npos) return std::nullopt;
  const size_t last = line.find_last_not_of(' ');
  return std::string(line.substr(0, last + 1));
}

}  // namespace

// The typed line of PROMPTINPUT and where each of its characters was echoed, so that Backspace
// can take the last one off the screen even after the echo wrapped or scrolled.
struct TextConsole::InputLine {
  struct Echo {
    int row;
    int column;
    uint64_t scrolls;  // scrolls_ when it was written
  };
  std::string text;
  std::vector<Echo> echoes;
};

TextConsole::TextConsole(VideoMemory& video, Keyboard& keyboard, Bell& bell, bool monochrome)
    : video_(video), keyboard_(keyboard), bell_(bell), monochrome_(monochrome) {
  recomputeAttribute();
  publishCursor();
}

void TextConsole::recomputeAttribute() {
  attribute_ = uint8_t((foreground_ & 15) | (background_ & 7) << 4 | (foreground_ >= 16 ? 128 : 0));
}

void TextConsole::publishCursor() {
  video_.setCursor({row_, std::min(column_, kColumns), visible_});
}

void TextConsole::CLEARSCREEN() {
  for (int row = 1; row <= kRows; ++row)
    video_.storeRun(VideoMemory::indexOf(row, 1), kBlankRow, attribute_);
  row_ = 1;
  column_ = 1;
  publishCursor();
}

void TextConsole::MOVECURSOR(std::optional<int> row, std::optional<int> column,
                             std::optional<int> visible) {
  if (row && (*row < 1 || *row > kRows)) invalidArgument();
  if (column && (*column < 1 || *column > kColumns)) invalidArgument();
  if (visible && *visible != 0 && *visible != 1) invalidArgument();
  if (row) row_ = *row;
  if (column) column_ = *column;
  if (visible) visible_ = *visible == 1;
  publishCursor();
}

void TextConsole::SETCOLORS(std::optional<int> foreground, std::optional<int> background) {
  if (foreground && (*foreground < 0 || *foreground > 31)) invalidArgument();
  if (background && (*background < 0 || *background > 15)) invalidArgument();
  if (foreground) foreground_ = *foreground;
  if (background) background_ = *background;
  if (!keepsBackground(foreground_, background_)) background_ = 0;
  recomputeAttribute();
}

bool TextConsole::actsOn(uint8_t c) {
  return isControl(c);
}

// A monochrome screen shows a background only as reverse video.
bool TextConsole::keepsBackground(int foreground, int background) const {
  return !monochrome_ || background == 0 || ((background & 7) == 7 && (foreground & 7) == 0);
}

void TextConsole::scrollUp() {
  for (int row = 1; row < kScrollRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      const VideoMemory::Cell cell = video_.at(row + 1, column);
      video_.store(VideoMemory::indexOf(row, column), cell.character, cell.attribute);
    }
  }
  video_.storeRun(VideoMemory::indexOf(kScrollRows, 1), kBlankRow, attribute_);
  ++scrolls_;
}

void TextConsole::lineEnd() {
  column_ = 1;
  if (row_ < kScrollRows) {
    ++row_;
  } else {
    scrollUp();
    row_ = kScrollRows;
  }
  publishCursor();
}

// A character that does not act: a pending wrap is taken first, then the glyph goes in.
void TextConsole::putCharacter(uint8_t c) {
  if (column_ == kPendingWrap) lineEnd();
  video_.store(VideoMemory::indexOf(row_, column_), c, attribute_);
  ++column_;
}

// The cursor moves 28..31 treat pendingWrap as column 80, where the hardware cursor shows it.
void TextConsole::controlCode(uint8_t c) {
  const int column = std::min(column_, kColumns);
  switch (c) {
    case 7:
      BEEP();
      break;
    case 9:
      do {
        putCharacter(' ');
      } while ((column_ - 1) % 8 != 0);
      break;
    case 10:
    case 13:
      lineEnd();
      break;
    case 11:
      row_ = 1;
      column_ = 1;
      break;
    case 12:
      for (int row = 1; row <= kScrollRows; ++row)
        video_.storeRun(VideoMemory::indexOf(row, 1), kBlankRow, attribute_);
      row_ = 1;
      column_ = 1;
      break;
    case 28:  // right; past column 80 to the next row, but not out of rows 1..24
      if (column < kColumns) {
        column_ = column + 1;
      } else if (row_ < kScrollRows) {
        ++row_;
        column_ = 1;
      }
      break;
    case 29:  // left; before column 1 to column 80 of the row above
      if (column > 1) {
        column_ = column - 1;
      } else if (row_ > 1) {
        row_ = std::min(row_ - 1, kScrollRows);
        column_ = kColumns;
      }
      break;
    case 30:
      if (row_ > 1) row_ = std::min(row_ - 1, kScrollRows);
      break;
    case 31:
      if (row_ < kScrollRows) ++row_;
      break;
    default:
      break;
  }
}

void TextConsole::writeText(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    if (isControl(uint8_t(text[i]))) {
      controlCode(uint8_t(text[i]));
      ++i;
      continue;
    }
    if (column_ == kPendingWrap) lineEnd();
    // The plain characters that still fit on this row go in one run.
    const size_t room = size_t(kPendingWrap - column_);
    size_t end = i;
    while (end < text.size() && end - i < room && !isControl(uint8_t(text[end])))
      ++end;
    video_.storeRun(VideoMemory::indexOf(row_, column_), text.substr(i, end - i), attribute_);
    column_ += int(end - i);
    i = end;
  }
  publishCursor();
}

void TextConsole::writeGlyphs(std::string_view text) {
  for (const char c : text)
    putCharacter(uint8_t(c));
  publishCursor();
}

bool TextConsole::holding(LastRows lastRows) const {
  return lastRows == LastRows::kHold && row_ >= kScrollRows;
}

void TextConsole::lineEnd(LastRows lastRows) {
  if (!holding(lastRows)) lineEnd();
}

void TextConsole::put(std::string_view text, bool glyphs, LastRows lastRows) {
  if (holding(lastRows)) text = text.substr(0, size_t(kPendingWrap - column_));
  if (glyphs) {
    writeGlyphs(text);
  } else {
    writeText(text);
  }
}

void TextConsole::nextPrintZone(LastRows lastRows) {
  const int n = column_ - 1;
  const int blanks = 14 - n % 14;
  if (n + blanks + 14 > kColumns) {
    lineEnd(lastRows);
    return;
  }
  put(kBlankRow.substr(0, size_t(blanks)), false, lastRows);
}

void TextConsole::PRINTITEMS(std::initializer_list<PrintItem> items, LastRows lastRows) {
  if (items.size() == 0) {
    lineEnd(lastRows);
    return;
  }
  NumberTextBuffer buffer;
  for (const PrintItem& item : items) {
    std::string_view text;
    std::string_view trailer;
    if (const auto* s = std::get_if<std::string>(&item.value)) {
      text = *s;
    } else {
      text = numberText(std::get<int32_t>(item.value), buffer);
      trailer = " ";
    }
    const size_t length = text.size() + trailer.size();
    if (length > size_t(kColumns - (column_ - 1)) && column_ != 1) lineEnd(lastRows);
    put(text, item.glyphs, lastRows);
    put(trailer, false, lastRows);
    switch (item.separator) {
      case Separator::kSemicolon:
        break;
      case Separator::kComma:
        nextPrintZone(lastRows);
        break;
      case Separator::kEnd:
        lineEnd(lastRows);
        break;
    }
  }
}

void TextConsole::BEEP() {
  bell_.beep();
}

std::string TextConsole::POLLKEY() {
  return keyboard_.pollKey();
}

bool TextConsole::waitForKey() {
  return keyboard_.waitForKey();
}

void TextConsole::readLine(InputLine& line) {
  auto eraseLast = [&] {
    const InputLine::Echo echo = line.echoes.back();
    line.echoes.pop_back();
    line.text.pop_back();
    int row = echo.row;
    if (row <= kScrollRows) row -= int(std::min<uint64_t>(scrolls_ - echo.scrolls, kRows));
    if (row < 1) return;  // scrolled off the top: only the text loses it
    video_.store(VideoMemory::indexOf(row, echo.column), ' ', attribute_);
    row_ = row;
    column_ = echo.column;
  };
  for (;;) {
    const std::string key = keyboard_.pollKey();
    if (key.empty()) {
      if (!keyboard_.waitForKey()) return;  // input has ended: the line ends as with Enter
      continue;
    }
    if (key.size() != 1) continue;  // code 0 and a scan code: a key without a character
    const auto c = uint8_t(key[0]);
    if (c == 13 || c == 10) return;
    if (c == 8 || c == 127) {
      if (!line.text.empty()) eraseLast();
    } else if (c == 27) {
      while (!line.text.empty())
        eraseLast();
    } else if (c < 32) {
      continue;
    } else if (line.text.size() >= kMaxInputLength) {
      BEEP();
    } else {
      putCharacter(c);
      line.text += char(c);
      line.echoes.push_back({row_, column_ - 1, scrolls_});
    }
    publishCursor();
  }
}

std::string TextConsole::PROMPTINPUT(std::string_view prompt) {
  // The user should see where the typing goes; the caller's visibility comes back afterwards.
  struct ShowCursor {
    TextConsole& console;
    bool was;
    ~ShowCursor() {
      console.visible_ = was;
      console.publishCursor();
    }
  } show{*this, visible_};
  visible_ = true;
  for (;;) {
    writeText(prompt);
    writeText("? ");
    InputLine line;
    readLine(line);
    lineEnd();
    if (std::optional<std::string> item = answerItem(line.text)) return std::move(*item);
    lineEnd();
    writeText("Redo from start");
    lineEnd();
  }
}

int TextConsole::READCELL(int row, int column, int which) const {
  if (row < 1 || row > kRows || column < 1 || column > kColumns) invalidArgument();
  const VideoMemory::Cell cell = video_.at(row, column);
  return which == 0 ? cell.character : cell.attribute;
}

int TextConsole::CURSORROW() const {
  if (column_ != kPendingWrap) return row_;
  return row_ < kScrollRows ? row_ + 1 : kScrollRows;
}

int TextConsole::CURSORCOLUMN() const {
  return column_ == kPendingWrap ? 1 : column_;
}

}  // namespace spt
