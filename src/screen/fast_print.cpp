// Direct cell writes. One run per call, so the display never shows half a text; our screen has
// no snow, so no retrace pacing.
#include "screen/fast_print.h"

namespace spt {

void FASTPRINT(VideoMemory& video, std::string_view text, int row, int column, int attribute) {
  if (text.empty()) return;
  // Wide arithmetic: a position far off the screen must not overflow on its way to being dropped.
  const long long start = (static_cast<long long>(row) - 1) * VideoMemory::kColumns + column - 1;
  if (start >= VideoMemory::kCells || start + static_cast<long long>(text.size()) <= 0) return;
  video.storeRun(static_cast<int>(start), text, ColorAttribute(attribute & 0xFF));
}

}  // namespace spt
