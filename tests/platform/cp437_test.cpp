// Code page 437 table: the glyphs the display shows and the way back from Unicode.
#include "platform/cp437.h"

#include <gtest/gtest.h>

namespace spt {
namespace {

TEST(Cp437, GlyphsOfTheCodesTheScreenUses) {
  struct Case {
    uint8_t code;
    char32_t glyph;
  };
  const Case cases[] = {
      {0, U' '},        {1, U'\u263A'},   {2, U'\u263B'},   {3, U'\u2665'},   {9, U'\u25CB'},
      {10, U'\u25D9'},  {13, U'\u266A'},  {26, U'\u2192'},  {27, U'\u2190'},  {31, U'\u25BC'},
      {32, U' '},       {'A', U'A'},      {'~', U'~'},      {127, U'\u2302'}, {128, U'\u00C7'},
      {176, U'\u2591'}, {178, U'\u2593'}, {179, U'\u2502'}, {186, U'\u2551'}, {196, U'\u2500'},
      {201, U'\u2554'}, {219, U'\u2588'}, {220, U'\u2584'}, {223, U'\u2580'}, {224, U'\u03B1'},
      {254, U'\u25A0'}, {255, U' '},
  };
  for (const auto& c : cases)
    EXPECT_EQ(cp437::toUnicode(c.code), c.glyph) << int(c.code);
}

TEST(Cp437, EveryGlyphOfCodesAbove31MapsBack) {
  for (int code = 32; code < 255; ++code) {
    EXPECT_EQ(cp437::fromUnicode(cp437::toUnicode(uint8_t(code))), code) << code;
  }
  EXPECT_EQ(cp437::fromUnicode(U'\u00A0'), 255);
  EXPECT_EQ(cp437::fromUnicode(U'\u4E2D'), '?');
}

TEST(Cp437, Utf8BothWays) {
  EXPECT_EQ(cp437::toUtf8("\xC9\xCD\xBB"), "╔═╗");
  EXPECT_EQ(cp437::fromUtf8("Café ╔█"), "Caf\x82 \xC9\xDB");
  // Malformed input never reads past its end and yields the fallback.
  EXPECT_EQ(cp437::fromUtf8("a\xE2\x95"), "a?");
  EXPECT_EQ(cp437::fromUtf8("\x80x"), "?x");
  EXPECT_EQ(cp437::fromUtf8("\xE2x"), "?x");
}

TEST(Cp437, OverlongFormsAreNoCharacters) {
  // In octal, as a hexadecimal escape would take the letters after it: C0 AE, E0 80 AF.
  EXPECT_EQ(cp437::fromUtf8("SPACETAB\300\256CTL"), "SPACETAB??CTL");  // no dot
  EXPECT_EQ(cp437::fromUtf8("a\340\200\257b"), "a?b");                 // no slash
  EXPECT_EQ(cp437::fromUtf8("\xED\xA0\x80\xF4\x90\x80\x80"), "??");
}

}  // namespace
}  // namespace spt

namespace spt::cp437 {
namespace {

TEST(Cp437, AsciiFormsOfEveryCode) {
  for (int code = 0; code < 256; ++code) {
    const AsciiGlyph glyph = terminalAscii(uint8_t(code));
    ASSERT_LT(uint8_t(glyph.ch), 0x80) << code;
    ASSERT_GE(uint8_t(glyph.ch), 0x20) << code;
    ASSERT_LT(uint8_t(plainAscii(uint8_t(code))), 0x80) << code;
    ASSERT_GE(uint8_t(plainAscii(uint8_t(code))), 0x20) << code;
    if (code >= 0x20 && code < 0x7F) {
      EXPECT_EQ(glyph.ch, char(code));
      EXPECT_FALSE(glyph.lineDrawing || glyph.reverse);
    }
  }
  // The pieces of every border style by their shape.
  struct Case {
    uint8_t code;
    char terminal;
    char plain;
  };
  const Case cases[] = {
      {218, 'l', '+'}, {191, 'k', '+'}, {192, 'm', '+'}, {217, 'j', '+'}, {196, 'q', '-'},
      {179, 'x', '|'}, {201, 'l', '+'}, {187, 'k', '+'}, {200, 'm', '+'}, {188, 'j', '+'},
      {205, 'q', '='}, {186, 'x', '|'}, {213, 'l', '+'}, {214, 'l', '+'}, {195, 't', '+'},
      {180, 'u', '+'}, {193, 'v', '+'}, {194, 'w', '+'}, {197, 'n', '+'}, {206, 'n', '+'},
      {204, 't', '+'}, {185, 'u', '+'}, {202, 'v', '+'}, {203, 'w', '+'}, {176, 'a', '.'},
      {177, 'a', ':'}, {178, 'a', '%'},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(terminalAscii(c.code).ch, c.terminal) << int(c.code);
    EXPECT_TRUE(terminalAscii(c.code).lineDrawing) << int(c.code);
    EXPECT_EQ(plainAscii(c.code), c.plain) << int(c.code);
  }
  // The blocks: reversed blanks on a terminal, # in text.
  for (const uint8_t block : {219, 220, 221, 222, 223}) {
    EXPECT_TRUE(terminalAscii(block).reverse);
    EXPECT_EQ(terminalAscii(block).ch, ' ');
    EXPECT_EQ(plainAscii(block), '#');
  }
  // Blanks stay blanks; everything else without an ASCII form is '?'.
  for (const uint8_t blank : {0, 255}) {
    EXPECT_EQ(terminalAscii(blank).ch, ' ');
    EXPECT_EQ(plainAscii(blank), ' ');
  }
  for (const uint8_t other : {1, 31, 127, 130, 224, 254}) {
    EXPECT_EQ(terminalAscii(other).ch, '?');
    EXPECT_EQ(plainAscii(other), '?');
  }
}

}  // namespace
}  // namespace spt::cp437
