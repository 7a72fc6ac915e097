// The program's one reading of UTF-8, strict: the shortest form only, no surrogates, nothing
// above U+10FFFF. A fault is one fallback for the bytes it spans: a byte that starts no
// sequence, a sequence cut before the byte that breaks it (that byte read anew), or a whole
// sequence whose value is refused. Allocates nothing: helper processes use it after fork.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace spt::utf8 {

/// What a fault reads as where a character is wanted.
inline constexpr char32_t kReplacement = 0xFFFD;

/// The reading a byte at a time, for input that comes in pieces (the keyboard).
class Reader {
 public:
  enum class Step : uint8_t {
    kHeld,       ///< the byte starts or continues a sequence
    kCharacter,  ///< the byte ends a character: codePoint()
    kFault,      ///< the byte ends a fault (with the bytes held before it)
    kCut,        ///< the bytes held are a fault that ends before this byte: give it again
  };

  Step take(uint8_t byte) noexcept;
  /// Whether bytes of an unfinished sequence are held (a fault if nothing follows).
  bool holding() const noexcept { return left_ > 0; }
  char32_t codePoint() const noexcept { return codePoint_; }
  void clear() noexcept { left_ = 0; }

 private:
  char32_t codePoint_ = 0;
  char32_t minimum_ = 0;
  uint8_t left_ = 0;
};

/// The character at the start of a text.
struct Character {
  char32_t codePoint = kReplacement;  ///< kReplacement for a fault
  size_t length = 0;                  ///< the bytes it spans: at least 1 for a text not empty
  bool valid = false;
};

/// Reads the character or fault at the start of text (nothing for an empty text).
Character decode(std::string_view text) noexcept;

/// Whether the text is all valid UTF-8.
bool valid(std::string_view text) noexcept;

/// The characters of a text, each fault one.
size_t length(std::string_view text) noexcept;

}  // namespace spt::utf8
