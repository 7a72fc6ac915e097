// Strict UTF-8: what a character takes, and each fault read as one fallback, whole or a byte at
// a time.
#include "platform/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace spt::utf8 {
namespace {

// Each character or fault of a text, as decode reads them: the code point, or 0 for a fault.
std::vector<std::pair<char32_t, size_t>> pieces(std::string_view text) {
  std::vector<std::pair<char32_t, size_t>> out;
  while (!text.empty()) {
    const Character c = decode(text);
    out.emplace_back(c.valid ? c.codePoint : 0, c.length);
    text.remove_prefix(c.length);
  }
  return out;
}

// The same, fed to a Reader byte by byte.
std::vector<std::pair<char32_t, size_t>> piecesByByte(std::string_view text) {
  std::vector<std::pair<char32_t, size_t>> out;
  Reader reader;
  size_t held = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    ++held;
    switch (reader.take(uint8_t(text[i]))) {
      case Reader::Step::kHeld:
        break;
      case Reader::Step::kCharacter:
        out.emplace_back(reader.codePoint(), std::exchange(held, 0));
        break;
      case Reader::Step::kFault:
        out.emplace_back(0, std::exchange(held, 0));
        break;
      case Reader::Step::kCut:
        out.emplace_back(0, held - 1);
        held = 0;
        --i;  // the byte is read again
        break;
    }
  }
  if (reader.holding()) out.emplace_back(0, held);
  return out;
}

TEST(Utf8, EachCharacterAndFaultTakesItsBytes) {
  using Pieces = std::vector<std::pair<char32_t, size_t>>;
  struct Case {
    const char* name;
    std::string_view bytes;
    Pieces pieces;
  };
  const Case cases[] = {
      {"ascii", "A", {{U'A', 1}}},
      {"two bytes", "\xC3\xA9x", {{U'\u00E9', 2}, {U'x', 1}}},
      {"three bytes", "\xE2\x95\x94", {{U'\u2554', 3}}},
      {"four bytes", "\xF0\x9F\x98\x80", {{U'\U0001F600', 4}}},
      {"the last code point", "\xF4\x8F\xBF\xBF", {{0x10FFFF, 4}}},
      {"the first of three bytes", "\xE0\xA0\x80", {{0x800, 3}}},
      {"stray continuation", "\x80x", {{0, 1}, {U'x', 1}}},
      {"no lead", "\xF8\x80", {{0, 1}, {0, 1}}},
      {"byte never used", "\xFF", {{0, 1}}},
      // A cut sequence is one fault before the byte that cuts it, and that byte reads anew.
      {"cut by a letter", "\xE2\x82\x41", {{0, 2}, {U'A', 1}}},
      {"cut by a lead", "\xC3\xC3\xA9", {{0, 1}, {U'\u00E9', 2}}},
      {"cut by the end", "\xE2\x95", {{0, 2}}},
      // C0 and C1 lead only overlong forms: each byte is a fault of its own.
      {"overlong dot", "\xC0\xAE", {{0, 1}, {0, 1}}},
      {"overlong slash", "\xC1\xAF", {{0, 1}, {0, 1}}},
      // A whole sequence whose value is refused is one fault.
      {"overlong slash in three bytes", "\xE0\x80\xAF", {{0, 3}}},
      {"overlong dot in four bytes", "\xF0\x80\x80\xAE", {{0, 4}}},
      {"surrogate", "\xED\xA0\x80", {{0, 3}}},
      {"above U+10FFFF", "\xF4\x90\x80\x80", {{0, 4}}},
      {"lead above F4", "\xF5\x80\x80\x80", {{0, 1}, {0, 1}, {0, 1}, {0, 1}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pieces(c.bytes), c.pieces) << c.name;
    EXPECT_EQ(piecesByByte(c.bytes), c.pieces) << c.name;
  }
}

TEST(Utf8, FaultsAreReplacementsAndCountOnce) {
  EXPECT_EQ(decode("\xC0\xAE").codePoint, kReplacement);
  EXPECT_FALSE(decode("\xC0\xAE").valid);
  EXPECT_EQ(decode("").length, 0u);
  EXPECT_TRUE(valid("Caf\xC3\xA9 \xE2\x95\x94"));
  EXPECT_TRUE(valid(""));
  EXPECT_FALSE(valid("SPACETAB\300\256CTL"));  // C0 AE in octal
  EXPECT_FALSE(valid("\xE2\x95"));
  EXPECT_EQ(length("Caf\xC3\xA9"), 4u);
  EXPECT_EQ(length("a\xE2\x82\x41"), 3u);
  // Runs of ASCII between characters and faults, at either end and alone.
  EXPECT_EQ(length(""), 0u);
  EXPECT_EQ(length("/tmp/plain"), 10u);
  EXPECT_EQ(length("\xC3\xA9t\xC3\xA9"), 3u);
  EXPECT_EQ(length("ab\xFF\xFE"
                   "cd\xE2\x95\x94"),
            7u);
  EXPECT_EQ(length("x\xF0\x9F\x98"), 2u);
}

}  // namespace
}  // namespace spt::utf8
