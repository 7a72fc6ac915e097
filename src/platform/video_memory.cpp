// The display memory. Cells are atomics so the clock's flow and the main flow never tear a cell;
// a mask of the rows changed since the display last looked tells the watcher once per burst of
// writes, and lets the display copy and compare only those rows.
#include "platform/video_memory.h"

namespace spt {
namespace {

constexpr uint32_t packCursor(VideoMemory::Cursor c) {
  return uint32_t(c.row & 0xFF) | uint32_t(c.column & 0xFF) << 8 | uint32_t(c.visible) << 16;
}

constexpr VideoMemory::Cursor unpackCursor(uint32_t v) {
  return {int(v & 0xFF), int((v >> 8) & 0xFF), ((v >> 16) & 1) != 0};
}

constexpr uint32_t bitOf(int index) {
  return VideoMemory::rowBit(index / VideoMemory::kColumns + 1);
}

}  // namespace

VideoMemory::VideoMemory() : cursor_(packCursor(Cursor{})) {
  for (auto& cell : cells_)
    cell.store(pack(kBlank, kPlainAttribute), std::memory_order_relaxed);
}

// Always a read-modify-write, never a look first: the display's exchange in takeChanges() then
// either sees this mark, and with it the cell written before it, or comes first and leaves the
// mark for the next frame. A plain load that saw an old mark could lose the change.
bool VideoMemory::mark(uint32_t bits) noexcept {
  generation_.fetch_add(1, std::memory_order_relaxed);
  return changed_.fetch_or(bits, std::memory_order_acq_rel) == 0;
}

void VideoMemory::tellWatcher() noexcept {
  if (Watcher* watcher = watcher_.load(std::memory_order_acquire)) watcher->screenChanged();
}

void VideoMemory::store(int index, uint8_t character, uint8_t attribute) noexcept {
  if (index < 0 || index >= kCells) return;
  const uint16_t value = pack(character, attribute);
  if (cells_[index].exchange(value, std::memory_order_acq_rel) != value && mark(bitOf(index)))
    tellWatcher();
}

void VideoMemory::storeRun(int index, std::string_view characters, uint8_t attribute) noexcept {
  bool first = false;
  {
    std::lock_guard lock(runs_);
    uint32_t rows = 0;
    for (char c : characters) {
      if (index >= kCells) break;
      if (index >= 0) {
        // Runs are mostly blanks over blanks: a load is far cheaper than an exchange, and under
        // the lock no other run can come between the two.
        const uint16_t value = pack(uint8_t(c), attribute);
        if (cells_[index].load(std::memory_order_relaxed) != value) {
          cells_[index].store(value, std::memory_order_release);
          rows |= bitOf(index);
        }
      }
      ++index;
    }
    // Marked under the lock: a run over two rows is taken with both or with neither.
    if (rows != 0) first = mark(rows);
  }
  if (first) tellWatcher();
}

VideoMemory::Cell VideoMemory::load(int index) const noexcept {
  if (index < 0 || index >= kCells) return Cell{};
  const uint16_t v = cells_[index].load(std::memory_order_acquire);
  return Cell{uint8_t(v & 0xFF), uint8_t(v >> 8)};
}

void VideoMemory::setCursor(Cursor cursor) noexcept {
  const uint32_t value = packCursor(cursor);
  if (cursor_.exchange(value, std::memory_order_acq_rel) != value && mark(kCursorBit))
    tellWatcher();
}

VideoMemory::Cursor VideoMemory::cursor() const noexcept {
  return unpackCursor(cursor_.load(std::memory_order_acquire));
}

VideoMemory::Screen VideoMemory::snapshot() const {
  Screen screen;
  std::lock_guard lock(runs_);
  for (int i = 0; i < kCells; ++i)
    screen[i] = load(i);
  return screen;
}

uint32_t VideoMemory::takeChanges(Screen& screen, bool everyRow) {
  std::lock_guard lock(runs_);
  const uint32_t changed = changed_.exchange(0, std::memory_order_acq_rel);
  const uint32_t copied = everyRow ? kEverything : changed;
  for (int row = 1; row <= kRows; ++row) {
    if (!(copied & rowBit(row))) continue;
    for (int i = indexOf(row, 1); i < indexOf(row + 1, 1); ++i)
      screen[i] = load(i);
  }
  return changed;
}

}  // namespace spt
