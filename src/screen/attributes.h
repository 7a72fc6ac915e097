// Colour attributes of screen cells: foreground in bits 0-3, background in bits 4-6, blink in
// bit 7, and the two conversions to and from the console's colour numbers. Pure arithmetic.
#pragma once

#include <cstdint>

namespace spt {

/// One cell's colours: foreground 0-15 in bits 0-3, background 0-7 in bits 4-6, blink in bit 7.
using ColorAttribute = uint8_t;

/// The attribute for a foreground 0-31 (16-31 blink) and a background. The sum is taken as one
/// byte, so a background of 8-15 sets the blink bit too (and with a blinking foreground wraps).
constexpr ColorAttribute MAKEATTR(int foreground, int background) {
  return ColorAttribute((background & 15) * 16 + ((foreground & 16) != 0 ? 128 : 0) +
                        (foreground & 15));
}

/// Foreground 0-31 and background 0-7 of the low byte of attribute; undoes MAKEATTR for
/// foregrounds 0-31 and backgrounds 0-7.
constexpr void ATTRCOLORS(int& foreground, int& background, int attribute) {
  const int low = attribute & 0xFF;
  background = (low / 16) & 7;
  foreground = (low & 15) + ((low & 0x80) != 0 ? 16 : 0);
}

static_assert(MAKEATTR(7, 0) == 0x07);
static_assert(MAKEATTR(31, 1) == 0x9F);
static_assert(MAKEATTR(14, 9) == 0x9E && MAKEATTR(30, 1) == 0x9E);
static_assert(MAKEATTR(23, 4) == 0xC7);
static_assert([] {
  int foreground = 0, background = 0;
  ATTRCOLORS(foreground, background, 0x9E);
  return foreground == 30 && background == 1;
}());

}  // namespace spt
