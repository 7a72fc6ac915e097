// Strict UTF-8. The lead gives the length and the least value of the sequence; the value is
// checked once it is whole, so that a refused sequence is one fault, as a key typed is one key.
#include "platform/utf8.h"

namespace spt::utf8 {

Reader::Step Reader::take(uint8_t byte) noexcept {
  if (left_ > 0) {
    if ((byte & 0xC0) != 0x80) {
      left_ = 0;
      return Step::kCut;
    }
    codePoint_ = (codePoint_ << 6) | (byte & 0x3F);
    if (--left_ > 0) return Step::kHeld;
    const bool refused = codePoint_ < minimum_ || codePoint_ > 0x10FFFF ||
                         (codePoint_ >= 0xD800 && codePoint_ <= 0xDFFF);
    return refused ? Step::kFault : Step::kCharacter;
  }
  if (byte < 0x80) {
    codePoint_ = byte;
    return Step::kCharacter;
  }
  // C0 and C1 lead only overlong forms, F5 to FF values above U+10FFFF: no sequence starts there.
  if (byte >= 0xC2 && byte <= 0xDF) {
    left_ = 1, codePoint_ = byte & 0x1F, minimum_ = 0x80;
  } else if (byte >= 0xE0 && byte <= 0xEF) {
    left_ = 2, codePoint_ = byte & 0x0F, minimum_ = 0x800;
  } else if (byte >= 0xF0 && byte <= 0xF4) {
    left_ = 3, codePoint_ = byte & 0x07, minimum_ = 0x10000;
  } else {
    return Step::kFault;
  }
  return Step::kHeld;
}

Character decode(std::string_view text) noexcept {
  Reader reader;
  for (size_t i = 0; i < text.size(); ++i) {
    switch (reader.take(uint8_t(text[i]))) {
      case Reader::Step::kHeld:
        continue;
      case Reader::Step::kCharacter:
        return {reader.codePoint(), i + 1, true};
      case Reader::Step::kFault:
        return {kReplacement, i + 1, false};
      case Reader::Step::kCut:
        return {kReplacement, i, false};
    }
  }
  return {kReplacement, text.size(), false};  // cut by the end of the text
}

bool valid(std::string_view text) noexcept {
  while (!text.empty()) {
    const Character c = decode(text);
    if (!c.valid) return false;
    text.remove_prefix(c.length);
  }
  return true;
}

size_t length(std::string_view text) noexcept {
  size_t count = 0;
  while (!text.empty()) {
    // A run of ASCII is a character a byte, without the decoder: most names are all ASCII.
    size_t ascii = 0;
    while (ascii < text.size() && static_cast<uint8_t>(text[ascii]) < 0x80)
      ++ascii;
    count += ascii;
    text.remove_prefix(ascii);
    if (text.empty()) break;
    text.remove_prefix(decode(text).length);
    ++count;
  }
  return count;
}

}  // namespace spt::utf8
