// Screen transitions on the video memory. Scrolls move cells one by one (the effects run alone,
// the clock is off); pacing goes through TickSource::pause so tests need no real time.
#include "screen/effects.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "screen/attributes.h"

namespace spt {
namespace {

// The screen as the BIOS data area describes it: a 4096-byte page of 80 columns.
constexpr int kPageBytes = 4096;
constexpr int kColumns = VideoMemory::kColumns;
constexpr int kUncorrectedRows = kPageBytes / kColumns / 2;  // 25
static_assert(kUncorrectedRows * kColumns == VideoMemory::kCells);

// Byte offset of the first cell of each wipe pass; halved, the column within a group of eight
// (0, 7, 1, 6, 2, 5, 3, 4: from both ends of the group toward its middle).
constexpr std::array<int, 8> kWipeOrder = {0, 14, 2, 12, 4, 10, 6, 8};
constexpr int kWipeGroup = 8;

void scroll(VideoMemory& video, int top, int left, int bottom, int right, int lines, bool up) {
  top = std::max(top & 0xFF, 1);
  left = std::max(left & 0xFF, 1);
  bottom = std::min(bottom & 0xFF, VideoMemory::kRows);
  right = std::min(right & 0xFF, kColumns);
  lines &= 0xFF;
  if (top > bottom || left > right) return;

  VideoMemory::Cursor cursor = video.cursor();
  cursor.row = top;
  cursor.column = left;
  video.setCursor(cursor);
  const uint8_t fill = video.at(top, left).attribute;

  const int height = bottom - top + 1;
  if (lines >= height) lines = 0;
  const int kept = lines == 0 ? 0 : height - lines;
  for (int i = 0; i < height; ++i) {
    // Up fills the rows from the top, each from the row lines below it; down the mirror image.
    const int row = up ? top + i : bottom - i;
    const int from = up ? row + lines : row - lines;
    for (int column = left; column <= right; ++column) {
      const int index = VideoMemory::indexOf(row, column);
      if (i < kept) {
        const VideoMemory::Cell cell = video.at(from, column);
        video.store(index, cell.character, cell.attribute);
      } else {
        video.store(index, VideoMemory::kBlank, fill);
      }
    }
  }
}

}  // namespace

void SCREENROWS(int& rows) {
  rows = kUncorrectedRows;
  if (rows > 25) --rows;
}

void SCROLLUP(VideoMemory& video, int top, int left, int bottom, int right, int lines) {
  scroll(video, top, left, bottom, right, lines, true);
}

void SCROLLDOWN(VideoMemory& video, int top, int left, int bottom, int right, int lines) {
  scroll(video, top, left, bottom, right, lines, false);
}

void SPLIT(VideoMemory& video, TickSource& ticks) {
  int rows = 0;
  SCREENROWS(rows);
  for (int step = 0; step < rows; ++step) {
    SCROLLDOWN(video, 1, 1, rows, 20, 1);
    SCROLLUP(video, 1, 21, rows, 40, 1);
    SCROLLDOWN(video, 1, 41, rows, 60, 1);
    SCROLLUP(video, 1, 61, rows, 80, 1);
    ticks.pause(kSplitStepPause);
  }
}

void WIPE(VideoMemory& video, TickSource& ticks, int attribute) {
  const auto attr = ColorAttribute(attribute & 0xFF);
  const int cellsPerPass = kUncorrectedRows * (kColumns / kWipeGroup);
  for (const int offset : kWipeOrder) {
    for (int i = 0, index = offset / 2; i < cellsPerPass; ++i, index += kWipeGroup)
      video.store(index, VideoMemory::kBlank, attr);
    ticks.pause(kWipePassPause);
  }
}

int DISSOLVE(VideoMemory& video, TickSource& ticks, int attribute) {
  const auto attr = ColorAttribute(attribute & 0xFF);
  const int cells = kUncorrectedRows * kColumns;

  // The passes it will take are known from the start: spread them over about a second, pausing
  // one display frame after every few passes.
  int farthest = 0;
  for (const VideoMemory::Cell& cell : video.snapshot())
    farthest = std::max(farthest, std::abs(int(cell.character) - VideoMemory::kBlank));
  const int passesPerFrame = std::max(1, (farthest + kDissolveFrames - 1) / kDissolveFrames);

  int passes = 0;
  for (;;) {
    int counted = 0;
    for (int index = 0; index < cells; ++index) {
      const VideoMemory::Cell cell = video.load(index);
      if (cell.character == VideoMemory::kBlank) {
        video.store(index, VideoMemory::kBlank, attr);
      } else {
        ++counted;
        const int step = cell.character > VideoMemory::kBlank ? -1 : 1;
        video.store(index, uint8_t(cell.character + step), cell.attribute);
      }
    }
    ++passes;
    if (counted == 0) return passes;
    if (passes % passesPerFrame == 0) ticks.pause(kDissolveFrame);
  }
}

void ROTATELEFT(std::string& text) {
  if (text.size() < 2) return;
  std::rotate(text.begin(), text.begin() + 1, text.end());
}

void runExitEffect(int exitEffect, VideoMemory& video, TickSource& ticks, int textAttribute) {
  switch (static_cast<ExitEffect>(exitEffect)) {
    case ExitEffect::kSplit:
      SPLIT(video, ticks);
      break;
    case ExitEffect::kWipe:
      WIPE(video, ticks, textAttribute);
      break;
    case ExitEffect::kDissolve:
      DISSOLVE(video, ticks, textAttribute);
      break;
    default:
      break;
  }
}

}  // namespace spt
