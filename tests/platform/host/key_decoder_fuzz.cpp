// libFuzzer entry for the key decoder (configure with -DSPT_FUZZ=ON and clang): any bytes, fed
// whole and fed one at a time, must give the same well-formed keys.
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/host/key_decoder.h"

namespace {

std::vector<std::string> keysOf(spt::host::KeyDecoder& decoder) {
  decoder.flush();
  std::vector<std::string> keys;
  while (decoder.hasKey())
    keys.push_back(decoder.takeKey());
  return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using spt::host::KeyDecoder;
  if (size == 0) return 0;
  const auto source = data[0] & 1 ? KeyDecoder::Source::kTerminal : KeyDecoder::Source::kStream;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  KeyDecoder whole(source), bytewise(source);
  whole.feed(bytes);
  for (char c : bytes)
    bytewise.feed(std::string_view(&c, 1));
  const auto keys = keysOf(whole);
  if (keys != keysOf(bytewise)) std::abort();
  for (const std::string& key : keys) {
    const bool one = key.size() == 1 && key[0] != '\0';
    const bool two = key.size() == 2 && key[0] == '\0';
    if (!one && !two) std::abort();
  }
  return 0;
}
