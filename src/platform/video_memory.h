// The text-mode display memory: 25 x 80 cells of a code page 437 character and a colour
// attribute, plus the hardware cursor. Shared by the main flow, the clock's timer flow and the
// display; every cell write (character and attribute together) is atomic. No I/O here.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string_view>

namespace spt {

class VideoMemory {
 public:
  static constexpr int kRows = 25;
  static constexpr int kColumns = 80;
  static constexpr int kCells = kRows * kColumns;
  static constexpr uint8_t kBlank = 0x20;
  static constexpr uint8_t kPlainAttribute = 0x07;  ///< light grey on black, the power-on colours

  struct Cell {
    uint8_t character = kBlank;
    uint8_t attribute = kPlainAttribute;
    friend bool operator==(const Cell&, const Cell&) = default;
  };
  using Screen = std::array<Cell, kCells>;

  struct Cursor {
    int row = 1;     ///< 1..25
    int column = 1;  ///< 1..80
    bool visible = true;
    friend bool operator==(const Cursor&, const Cursor&) = default;
  };

  /// Told when the screen changes for the first time since the last takeChanges(): once per
  /// burst of writes, on the flow that wrote, which must not be held up.
  class Watcher {
   public:
    virtual void screenChanged() noexcept = 0;

   protected:
    ~Watcher() = default;
  };

  /// The bit of takeChanges() for a row (1..25), and the one for the cursor.
  static constexpr uint32_t rowBit(int row) { return uint32_t(1) << (row - 1); }
  static constexpr uint32_t kCursorBit = uint32_t(1) << kRows;
  static constexpr uint32_t kEverything = (kCursorBit << 1) - 1;

  VideoMemory();
  VideoMemory(const VideoMemory&) = delete;
  VideoMemory& operator=(const VideoMemory&) = delete;

  /// Cell index (0-based, reading order) of a 1-based row and column.
  static constexpr int indexOf(int row, int column) { return (row - 1) * kColumns + (column - 1); }

  /// Writes one cell; an index outside the screen is dropped.
  void store(int index, uint8_t character, uint8_t attribute) noexcept;
  /// Writes consecutive cells from index in one attribute, as one step for snapshot(): the display
  /// never shows half of the run. Cells past the last one are dropped.
  void storeRun(int index, std::string_view characters, uint8_t attribute) noexcept;
  /// The cell at index; a blank in the plain attribute outside the screen.
  Cell load(int index) const noexcept;
  Cell at(int row, int column) const noexcept { return load(indexOf(row, column)); }

  void setCursor(Cursor cursor) noexcept;
  Cursor cursor() const noexcept;

  /// A consistent copy of all cells (no storeRun is seen half done).
  Screen snapshot() const;

  /// Grows with every change of a cell or of the cursor; writes that change nothing leave it.
  uint64_t generation() const noexcept { return generation_.load(std::memory_order_acquire); }

  /// The watcher of the changes (nullptr: none). For the one display at a time.
  void watch(Watcher* watcher) noexcept { watcher_.store(watcher, std::memory_order_release); }
  /// Brings screen up to date: copies into it the rows changed since the last call (every row
  /// when asked), as consistently as snapshot(), and says which changed (row bits, kCursorBit).
  /// The rows not copied are as the last call left them. For the one display at a time.
  uint32_t takeChanges(Screen& screen, bool everyRow);

 private:
  static constexpr uint16_t pack(uint8_t ch, uint8_t attr) { return uint16_t(ch | (attr << 8)); }
  /// Marks rows changed; true when they are the first changes since the last takeChanges().
  bool mark(uint32_t bits) noexcept;
  void tellWatcher() noexcept;

  std::array<std::atomic<uint16_t>, kCells> cells_;
  std::atomic<uint32_t> cursor_;
  std::atomic<uint64_t> generation_{0};
  std::atomic<uint32_t> changed_{0};  // what changed since the last takeChanges()
  std::atomic<Watcher*> watcher_{nullptr};
  mutable std::mutex runs_;  // storeRun against snapshot and takeChanges
};

}  // namespace spt
