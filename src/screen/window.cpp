// Framed windows. The three row texts are built once per call and every row is one FASTPRINT,
// so the console's cursor position and colours stay as they are.
#include "screen/window.h"

#include <algorithm>

#include "screen/attributes.h"
#include "screen/fast_print.h"

namespace spt {
namespace {

// Brackets and the title start one character into the top text, after the corner.
constexpr int kTitleOffset = 1;

}  // namespace

void WINDOW2(TextConsole& console, VideoMemory& video, WindowSpec& spec) {
  console.MOVECURSOR(std::nullopt, std::nullopt, 0);
  const int frame = MAKEATTR(spec.foreground, spec.background);

  const auto styleIndex = static_cast<size_t>(spec.style);
  const BorderChars& b =
      styleIndex < kBorderStyles.size() ? kBorderStyles[styleIndex] : kBorderStyles[0];
  const int width = std::max(spec.right - spec.left + 1, 0);
  const auto w = static_cast<size_t>(width);

  std::string top = b.topLeft + std::string(w, b.top) + b.topRight;
  const std::string middle = b.left + std::string(w, ' ') + b.right;
  const std::string bottom = b.bottomLeft + std::string(w, b.bottom) + b.bottomRight;

  // A title that does not fit is left out, not shortened.
  const bool titleShown = !spec.title.empty() && static_cast<int>(spec.title.size()) <= width - 3;
  if (titleShown) top.replace(kTitleOffset, spec.title.size() + 2, "[" + spec.title + "]");

  const int column = spec.left - 1;
  FASTPRINT(video, top, spec.top - 1, column, frame);
  if (titleShown) {
    FASTPRINT(video, spec.title, spec.top - 1, column + kTitleOffset + 1,
              MAKEATTR(spec.titleColor, spec.background));
  }
  for (int row = spec.top; row <= spec.bottom; ++row)
    FASTPRINT(video, middle, row, column, frame);
  FASTPRINT(video, bottom, spec.bottom + 1, column, frame);

  spec.title.clear();
}

}  // namespace spt
