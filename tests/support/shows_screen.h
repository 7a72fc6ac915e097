// Whether the terminal model shows what the video memory holds, as a GoogleTest assertion that
// names the first cell that differs. Compares only; feeds the model nothing.
#pragma once

#include <gtest/gtest.h>

#include "platform/video_memory.h"
#include "vt/vt_screen.h"

namespace spt::test {

/// Whether the model shows the video memory's cell: its glyph, and its colours when colours are
/// expected (otherwise the terminal's own colours); of a blank only what can be seen, its
/// background. The first difference is described.
::testing::AssertionResult showsScreen(const tools::VtScreen& vt, const VideoMemory::Screen& screen,
                                       bool colours, int rows, int columns);

}  // namespace spt::test
