// Whole screens as text for tests: 25 UTF-8 lines of glyphs and 25 lines of attribute hex, a
// comparison that names the first differing cell, and golden screens kept under tests/golden
// (screen.txt, and attrs.txt: a legend, then one letter a cell).
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>

#include "platform/video_memory.h"

namespace spt::test {

struct ScreenText {
  std::array<std::string, VideoMemory::kRows> lines;  ///< glyphs, trailing blanks removed
  std::array<std::string, VideoMemory::kRows> attrs;  ///< 80 two-digit upper-case hex bytes
};

ScreenText render(const VideoMemory::Screen& screen);
inline ScreenText render(const VideoMemory& video) {
  return render(video.snapshot());
}

/// The glyphs of count cells from (row, column), as UTF-8 (cells may run on to the next row).
std::string textAt(const VideoMemory& video, int row, int column, int count);
/// The whole row as UTF-8, all 80 cells.
std::string rowText(const VideoMemory& video, int row);

/// Compares two rendered screens; on a difference names the first row and column that differ
/// and shows both rows.
::testing::AssertionResult sameScreen(const ScreenText& expected, const ScreenText& actual);

/// Compares the video memory with tests/golden/<name>/screen.txt and attrs.txt. With
/// UPDATE_GOLDEN=1 in the environment the files are (re)written instead and the check passes;
/// the letters of the attrs.txt replaced are kept for the attributes that still stand.
::testing::AssertionResult matchesGolden(const VideoMemory& video, std::string_view name);

/// A cell of the finished screen and the glyph (UTF-8) it must show.
struct ExpectedCell {
  int row, column;
  std::string_view glyph;
};

/// The corners of the three windows (single-line borders), the table window's bottom border on
/// tableBottom and the bar chart window's on barBottom.
std::array<ExpectedCell, 12> windowCorners(int tableBottom, int barBottom);

/// Whether the finished screen is whole: the title on row 1 and every corner of the three
/// windows (single-line borders) in place, the table window's bottom border on tableBottom and
/// the bar chart window's on barBottom; so nothing scrolled or was moved.
::testing::AssertionResult screenIsWhole(const VideoMemory& video, int tableBottom, int barBottom);

/// Reads a golden case back (for tests that build on one).
ScreenText readGolden(std::string_view name);

}  // namespace spt::test
