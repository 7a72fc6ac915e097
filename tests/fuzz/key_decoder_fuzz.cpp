// Fuzzes the terminal's key decoder over any bytes, for a terminal and for a stream: however the
// bytes are split between reads (whole, one at a time, every single cut of a short input, and
// cuts drawn from the input), the keys are the same, and every key is one character other than
// code 0, or code 0 and a scan code. No key is made from nothing: never more keys than bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "platform/host/terminal/key_decoder.h"

namespace spt {
namespace {

using host::KeyDecoder;

// Cut the input at every one of these lengths at most; above, only drawn cuts.
constexpr size_t kEveryCutUpTo = 64;

// Feeds the pieces in turn, taking the keys ready after each (as the keyboard's reader does),
// then flushes what is held, as at the end of input.
std::vector<std::string> decode(KeyDecoder::Source source, std::string_view bytes,
                                const std::vector<size_t>& cuts) {
  KeyDecoder decoder(source);
  std::vector<std::string> keys;
  auto take = [&] {
    while (decoder.hasKey())
      keys.push_back(decoder.takeKey());
  };
  size_t from = 0;
  for (size_t cut : cuts) {
    decoder.feed(bytes.substr(from, cut - from));
    from = cut;
    take();
  }
  decoder.feed(bytes.substr(from));
  decoder.flush();
  take();
  fuzz::require(!decoder.holding(), "bytes still held after a flush");
  fuzz::require(decoder.takeKey().empty(), "a key after the last one");
  return keys;
}

void checkKeys(const std::vector<std::string>& keys, size_t bytes) {
  fuzz::require(keys.size() <= bytes, "more keys than bytes");
  for (const std::string& key : keys) {
    const bool character = key.size() == 1 && key[0] != '\0';
    const bool scanCode = key.size() == 2 && key[0] == '\0' && key[1] != '\0';
    fuzz::require(character || scanCode, "a key of the wrong form", key);
  }
}

// Cut points drawn from the input's own bytes (an FNV-1a hash as the seed of a small generator).
std::vector<size_t> drawnCuts(std::string_view bytes) {
  uint64_t state = 0xcbf29ce484222325u;
  for (char c : bytes)
    state = (state ^ uint8_t(c)) * 0x100000001b3u;
  std::vector<size_t> cuts;
  for (size_t at = 0; bytes.size() > 1;) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    at += 1 + size_t(state >> 33) % 7;
    if (at >= bytes.size()) break;
    cuts.push_back(at);
  }
  return cuts;
}

}  // namespace
}  // namespace spt

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace spt;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::vector<size_t> everyByte;
  for (size_t i = 1; i < size; ++i)
    everyByte.push_back(i);
  const std::vector<size_t> drawn = drawnCuts(bytes);

  for (KeyDecoder::Source source : {KeyDecoder::Source::kTerminal, KeyDecoder::Source::kStream}) {
    const std::vector<std::string> whole = decode(source, bytes, {});
    checkKeys(whole, size);
    fuzz::require(decode(source, bytes, everyByte) == whole, "one byte at a time differs");
    fuzz::require(decode(source, bytes, drawn) == whole, "drawn cuts differ");
    if (size <= kEveryCutUpTo) {
      for (size_t cut = 1; cut < size; ++cut)
        fuzz::require(decode(source, bytes, {cut}) == whole, "one cut differs",
                      std::to_string(cut));
    }
  }
  return 0;
}
