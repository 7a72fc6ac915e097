// The control file reader. Only an item's first two and last three characters ever count, so the
// reader keeps just those and a one-byte look-ahead: any length of item or file, any bytes.
#include "config/control_file.h"

#include <algorithm>
#include <limits>

#include "console/number_format.h"
#include "platform/cp437.h"
#include "platform/run_time_error.h"
#include "platform/screen_layout.h"

namespace spt {
namespace {

constexpr int kBlank = ' ';
constexpr int kTab = 9;
constexpr int kLineFeed = 10;
constexpr int kCarriageReturn = 13;
constexpr int kCtrlZ = 26;  // the end of a file as DOS editors wrote it
constexpr int kQuote = '"';
constexpr int kComma = ',';
constexpr int kEndOfSource = -1;

void store(const SettingKeyword& keyword, const ControlItem& item, Settings& settings) {
  if (keyword.number != nullptr) {
    settings.*(keyword.number) = ROUNDINT(PARSENUMBER(item.last(keyword.digits)));
  } else {
    settings.*(keyword.text) = item.last(1);
  }
}

}  // namespace

void ControlItem::push(uint8_t c) {
  if (length_ < 2) head_[length_] = char(c);
  tail_[0] = tail_[1];
  tail_[1] = tail_[2];
  tail_[2] = char(c);
  length_ = std::min(length_ + 1, 3);
}

void ControlItem::add(uint8_t c, bool keepBlanks) {
  if (c == kBlank && !keepBlanks) {
    ++heldBlanks_;
    return;
  }
  // Held blanks are inside the item after all; no more than three of them can still show.
  for (uint64_t i = 0; i < std::min<uint64_t>(heldBlanks_, 3); ++i)
    push(kBlank);
  heldBlanks_ = 0;
  push(c);
}

std::string ControlItem::key() const {
  return cp437::asciiUpper(std::string_view(head_, size_t(std::min(length_, 2))));
}

std::string ControlItem::last(int n) const {
  const int count = std::clamp(std::min(n, length_), 0, 3);
  return cp437::asciiUpper(std::string_view(tail_ + 3 - count, size_t(count)));
}

int ControlItemReader::peek() {
  if (ended_) return kEndOfSource;
  if (peeked_ == kNothing) {
    peeked_ = source_.next();
    if (peeked_ < 0 || peeked_ > 255 || peeked_ == kCtrlZ) {
      // Nothing after the end or a Ctrl-Z is ever asked for.
      ended_ = true;
      peeked_ = kNothing;
      return kEndOfSource;
    }
  }
  return peeked_;
}

// What the previous item leaves behind is taken only now, so that after the last item wanted
// (EN) nothing more of the file is read.
void ControlItemReader::settleAfterItem() {
  const After after = after_;
  after_ = After::kNothing;
  if (after == After::kQuote) {
    while (peek() == kBlank)
      consume();
    const int c = peek();
    if (c == kComma || c == kLineFeed) {
      consume();
    } else if (c == kCarriageReturn) {
      consume();
      if (peek() == kLineFeed) consume();
    }
  } else if (after == After::kCarriageReturn) {
    if (peek() == kLineFeed) consume();
  }
}

bool ControlItemReader::atEnd() {
  settleAfterItem();
  return peek() == kEndOfSource;
}

ControlItem ControlItemReader::next() {
  settleAfterItem();
  ControlItem item;
  for (int c = peek(); c == kBlank || c == kTab || c == 0; c = peek())
    consume();
  if (peek() == kQuote) {
    consume();
    for (int c = peek(); c != kEndOfSource; c = peek()) {
      consume();
      if (c == kQuote) break;
      if (c != 0) item.add(uint8_t(c), true);
    }
    after_ = After::kQuote;
    return item;
  }
  for (int c = peek(); c != kEndOfSource; c = peek()) {
    consume();
    if (c == kComma || c == kLineFeed) break;
    if (c == kCarriageReturn) {
      after_ = After::kCarriageReturn;
      break;
    }
    if (c != 0) item.add(uint8_t(c), false);
  }
  return item;
}

void readControlFile(std::string_view path, FileSystem& files, std::unique_ptr<ByteSource>& file,
                     Settings& settings, ProgramState& state, TextConsole& console) {
  file = files.openForReading(path);
  if (!file) throw RunTimeError(errc::kBadFileMode);
  console.MOVECURSOR(layout::kLoadingRow, layout::kLoadingColumn);
  console.PRINTITEMS({"Loading SPACETAB.CTL File"});

  // Wider than the screen needs, so that no file is too long to count; it stops at the top.
  int32_t progressCount = 0;
  int32_t itemsRead = 0;
  bool endSeen = false;
  ControlItemReader reader(*file);
  for (;;) {
    if (progressCount < std::numeric_limits<int32_t>::max()) ++progressCount;
    console.MOVECURSOR(layout::kLoadingRow, layout::kProgressColumn);
    console.PRINTITEMS({progressCount});
    if (endSeen || reader.atEnd()) break;
    const ControlItem item = reader.next();
    const std::string key = item.key();
    if (itemsRead < std::numeric_limits<int32_t>::max()) ++itemsRead;
    if (key.starts_with(';')) continue;
    if (key == "EN") {
      endSeen = true;
      continue;
    }
    if (const SettingKeyword* keyword = findSettingKeyword(key)) store(*keyword, item, settings);
  }

  const int first = characterCode(settings.firstDrive);
  int last = characterCode(settings.lastDrive);
  const int excludedCode = characterCode(settings.excludedDrive);

  if (first + 5 < last) {
    last = first + 5;
    settings.lastDrive.assign(1, char(last));
    console.BEEP();
    console.PRINTITEMS(
        {{"Maximum of six drives to be defined in ", Separator::kSemicolon}, {kControlFileName}});
    console.PROMPTINPUT("Temp change to six. Press Return/Enter to Continue");
  }

  const int range = last - first + 1;
  // Only a letter the walk would meet between the two ends takes a row away; one outside the
  // range is never skipped, so counting it would make the windows a row too short.
  const bool excluded = excludedCode > 64 && excludedCode >= first && excludedCode <= last;
  state.driveCount = int16_t(excluded ? range - 1 : range);
  state.multiDrive = state.driveCount > 1;

  if (itemsRead < 5) {
    console.BEEP();
    console.PRINTITEMS({{"Check File! - ", Separator::kSemicolon}, {kControlFileName}});
    console.PRINTITEMS({"Insufficient Parameters Defined!"});
    console.PRINTITEMS({"Results are not guaranteed"});
    console.PROMPTINPUT("Press Enter to Continue ");
  }
}

}  // namespace spt
