// Whole-screen text rendering and golden files for tests.
#include "support/screen_text.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/cp437.h"

namespace spt::test {
namespace {

constexpr int kRows = VideoMemory::kRows;
constexpr int kColumns = VideoMemory::kColumns;

std::string hexByte(uint8_t b) {
  char buf[3];
  std::snprintf(buf, sizeof buf, "%02X", b);
  return buf;
}

// Splits a UTF-8 line into one string per glyph, padded with blanks to 80.
std::array<std::string, kColumns> glyphs(const std::string& line) {
  std::array<std::string, kColumns> out;
  size_t i = 0;
  for (int column = 0; column < kColumns; ++column) {
    if (i >= line.size()) {
      out[column] = " ";
      continue;
    }
    size_t len = 1;
    const auto b = uint8_t(line[i]);
    if (b >= 0xF0) {
      len = 4;
    } else if (b >= 0xE0) {
      len = 3;
    } else if (b >= 0xC0) {
      len = 2;
    }
    out[column] = line.substr(i, len);
    i += len;
  }
  return out;
}

std::filesystem::path goldenDir(std::string_view name) {
  return std::filesystem::path(SPT_TEST_DIR) / "golden" / std::string(name);
}

std::string describeRow(const char* which, const std::string& line, const std::string& attrs) {
  return std::string("  ") + which + " text : |" + line + "|\n  " + which + " attrs: " + attrs +
         "\n";
}

}  // namespace

ScreenText render(const VideoMemory::Screen& screen) {
  ScreenText text;
  for (int row = 0; row < kRows; ++row) {
    std::string line;
    std::string attrs;
    for (int column = 0; column < kColumns; ++column) {
      const auto& cell = screen[row * kColumns + column];
      cp437::appendUtf8(line, cell.character);
      attrs += hexByte(cell.attribute);
    }
    while (!line.empty() && line.back() == ' ')
      line.pop_back();
    text.lines[row] = line;
    text.attrs[row] = attrs;
  }
  return text;
}

std::string textAt(const VideoMemory& video, int row, int column, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) {
    cp437::appendUtf8(out, video.load(VideoMemory::indexOf(row, column) + i).character);
  }
  return out;
}

std::string rowText(const VideoMemory& video, int row) {
  return textAt(video, row, 1, kColumns);
}

::testing::AssertionResult sameScreen(const ScreenText& expected, const ScreenText& actual) {
  for (int row = 0; row < kRows; ++row) {
    const auto want = glyphs(expected.lines[row]);
    const auto got = glyphs(actual.lines[row]);
    for (int column = 0; column < kColumns; ++column) {
      const bool glyphDiffers = want[column] != got[column];
      const bool attrDiffers =
          expected.attrs[row].substr(column * 2, 2) != actual.attrs[row].substr(column * 2, 2);
      if (glyphDiffers || attrDiffers) {
        std::ostringstream msg;
        msg << "screens differ first at row " << row + 1 << ", column " << column + 1 << ": ";
        if (glyphDiffers) msg << "expected '" << want[column] << "', got '" << got[column] << "'";
        if (glyphDiffers && attrDiffers) msg << "; ";
        if (attrDiffers) {
          msg << "expected attribute " << expected.attrs[row].substr(column * 2, 2) << ", got "
              << actual.attrs[row].substr(column * 2, 2);
        }
        msg << "\n"
            << describeRow("expected", expected.lines[row], expected.attrs[row])
            << describeRow("actual  ", actual.lines[row], actual.attrs[row]);
        return ::testing::AssertionFailure() << msg.str();
      }
    }
  }
  return ::testing::AssertionSuccess();
}

ScreenText readGolden(std::string_view name) {
  ScreenText text;
  const auto dir = goldenDir(name);
  std::ifstream screen(dir / "screen.txt");
  std::ifstream attrs(dir / "attrs.txt");
  for (int row = 0; row < kRows; ++row) {
    std::getline(screen, text.lines[row]);
    std::getline(attrs, text.attrs[row]);
    text.attrs[row].resize(kColumns * 2, '?');
  }
  return text;
}

::testing::AssertionResult matchesGolden(const VideoMemory& video, std::string_view name) {
  const ScreenText actual = render(video);
  const auto dir = goldenDir(name);
  const char* update = std::getenv("UPDATE_GOLDEN");
  if (update != nullptr && std::string_view(update) == "1") {
    std::filesystem::create_directories(dir);
    std::ofstream screen(dir / "screen.txt");
    std::ofstream attrs(dir / "attrs.txt");
    for (int row = 0; row < kRows; ++row) {
      screen << actual.lines[row] << "\n";
      attrs << actual.attrs[row] << "\n";
    }
    return ::testing::AssertionSuccess();
  }
  if (!std::filesystem::exists(dir / "screen.txt") || !std::filesystem::exists(dir / "attrs.txt")) {
    return ::testing::AssertionFailure()
           << "no golden screen " << dir << " (run with UPDATE_GOLDEN=1 to write it)";
  }
  auto result = sameScreen(readGolden(name), actual);
  if (!result) result << "golden case: " << name;
  return result;
}

std::array<ExpectedCell, 12> windowCorners(int tableBottom, int barBottom) {
  return {{
      {4, 1, "\u250C"},
      {4, 52, "\u2510"},
      {tableBottom, 1, "\u2514"},
      {tableBottom, 52, "\u2518"},
      {6, 53, "\u250C"},
      {6, 80, "\u2510"},
      {13, 53, "\u2514"},
      {13, 80, "\u2518"},
      {14, 1, "\u250C"},
      {14, 80, "\u2510"},
      {barBottom, 1, "\u2514"},
      {barBottom, 80, "\u2518"},
  }};
}

::testing::AssertionResult screenIsWhole(const VideoMemory& video, int tableBottom, int barBottom) {
  if (textAt(video, 1, 62, 14) != "-= SPACETAB =-")
    return ::testing::AssertionFailure() << "no title on row 1:\n" << rowText(video, 1);
  for (const ExpectedCell& c : windowCorners(tableBottom, barBottom)) {
    const std::string shown = textAt(video, c.row, c.column, 1);
    if (shown != c.glyph)
      return ::testing::AssertionFailure()
             << "(" << c.row << ", " << c.column << ") shows \"" << shown << "\", not a corner:\n"
             << rowText(video, c.row);
  }
  return ::testing::AssertionSuccess();
}

}  // namespace spt::test
