// Colour attributes: the conversions both ways, and that one undoes the other.
#include "screen/attributes.h"

#include <gtest/gtest.h>

namespace spt {
namespace {

struct AttrCase {
  int foreground;
  int background;
  int attribute;
};

// clang-format off
constexpr AttrCase kMakeAttrCases[] = {
    {7, 0, 0x07},    // the ordinary light grey on black
    {31, 1, 0x9F},   // blinking bright white on blue
    {8, 0, 0x08},    // dark grey
    {0, 7, 0x70},    // reverse video
    {23, 4, 0xC7},   // blinking grey on red
    {14, 9, 0x9E},   // a bright background sets the blink bit ...
    {30, 1, 0x9E},   // ... the same byte as a blinking foreground
    {30, 9, 0x1E},   // both: the sum wraps as one byte
    {-1, 0, 0x8F},   // only the low bits of a stray value count
};
// clang-format on

TEST(MakeAttr, GivesTheAttributeByte) {
  for (const auto& c : kMakeAttrCases) {
    EXPECT_EQ(MAKEATTR(c.foreground, c.background), c.attribute)
        << "MAKEATTR(" << c.foreground << ", " << c.background << ")";
  }
}

TEST(AttrColors, SplitsTheAttributeByte) {
  // clang-format off
  constexpr AttrCase kCases[] = {
      {31, 1, 0x9F},
      {30, 1, 0x9E},
      {7, 0, 0x07},
      {0, 7, 0x70},
      {31, 7, 0x1FF},  // only the low byte of the argument counts
  };
  // clang-format on
  for (const auto& c : kCases) {
    int foreground = -99, background = -99;
    ATTRCOLORS(foreground, background, c.attribute);
    EXPECT_EQ(foreground, c.foreground) << "attribute " << std::hex << c.attribute;
    EXPECT_EQ(background, c.background) << "attribute " << std::hex << c.attribute;
  }
}

TEST(AttrColors, UndoesMakeAttrForEveryColourPair) {
  for (int foreground = 0; foreground < 32; ++foreground) {
    for (int background = 0; background < 8; ++background) {
      int f = -1, b = -1;
      ATTRCOLORS(f, b, MAKEATTR(foreground, background));
      EXPECT_EQ(f, foreground);
      EXPECT_EQ(b, background);
    }
  }
}

}  // namespace
}  // namespace spt
