// The display memory. Cells are atomics so the clock's flow and the main flow never tear a cell;
// a pending flag wakes the display once per burst of writes instead of once per cell.
#include "platform/video_memory.h"

namespace spt {
namespace {

constexpr uint32_t packCursor(VideoMemory::Cursor c) {
  return uint32_t(c.row & 0xFF) | uint32_t(c.column & 0xFF) << 8 | uint32_t(c.visible) << 16;
}

constexpr VideoMemory::Cursor unpackCursor(uint32_t v) {
  return {int(v & 0xFF), int((v >> 8) & 0xFF), ((v >> 16) & 1) != 0};
}

}  // namespace

VideoMemory::VideoMemory() : cursor_(packCursor(Cursor{})) {
  for (auto& cell : cells_)
    cell.store(pack(kBlank, kPlainAttribute), std::memory_order_relaxed);
}

void VideoMemory::changed() noexcept {
  generation_.fetch_add(1, std::memory_order_release);
  if (pending_.load(std::memory_order_relaxed) == 0 &&
      pending_.exchange(1, std::memory_order_acq_rel) == 0) {
    wake();
  }
}

// Under the lock, so the display cannot miss it between its look at the flag and its sleep. A
// condition variable sleeps at once, where an atomic wait spins a little first.
void VideoMemory::wake() const noexcept {
  std::lock_guard lock(waitMutex_);
  changedCv_.notify_one();
}

void VideoMemory::store(int index, uint8_t character, uint8_t attribute) noexcept {
  if (index < 0 || index >= kCells) return;
  const uint16_t value = pack(character, attribute);
  if (cells_[index].exchange(value, std::memory_order_acq_rel) != value) changed();
}

void VideoMemory::storeRun(int index, std::string_view characters, uint8_t attribute) noexcept {
  bool any = false;
  {
    std::lock_guard lock(runs_);
    for (char c : characters) {
      if (index >= kCells) break;
      if (index >= 0) {
        // Runs are mostly blanks over blanks: a load is far cheaper than an exchange, and under
        // the lock no other run can come between the two.
        const uint16_t value = pack(uint8_t(c), attribute);
        if (cells_[index].load(std::memory_order_relaxed) != value) {
          cells_[index].store(value, std::memory_order_release);
          any = true;
        }
      }
      ++index;
    }
  }
  if (any) changed();
}

VideoMemory::Cell VideoMemory::load(int index) const noexcept {
  if (index < 0 || index >= kCells) return Cell{};
  const uint16_t v = cells_[index].load(std::memory_order_acquire);
  return Cell{uint8_t(v & 0xFF), uint8_t(v >> 8)};
}

void VideoMemory::setCursor(Cursor cursor) noexcept {
  const uint32_t value = packCursor(cursor);
  if (cursor_.exchange(value, std::memory_order_acq_rel) != value) changed();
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

void VideoMemory::waitForChange() const {
  std::unique_lock lock(waitMutex_);
  changedCv_.wait(lock, [this] { return pending_.load(std::memory_order_acquire) != 0; });
  pending_.store(0, std::memory_order_release);
}

void VideoMemory::interrupt() const noexcept {
  pending_.store(1, std::memory_order_release);
  wake();
}

}  // namespace spt
