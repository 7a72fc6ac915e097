// What the fuzz harnesses share: a console on its own video memory with a keyboard that has no
// keys (so a prompt ends at once), and a check that stops the run with a message on a finding.
// Test code only; never linked into the program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "console/text_console.h"
#include "platform/video_memory.h"
#include "support/console_rig.h"
#include "support/doubles/test_doubles.h"

namespace spt::fuzz {

/// A broken invariant: libFuzzer sees the abort as a crash and keeps the input.
[[noreturn]] inline void fail(const char* what, std::string_view detail = {}) {
  std::fprintf(stderr, "fuzz finding: %s [%.*s]\n", what, int(detail.size()), detail.data());
  std::abort();
}

inline void require(bool ok, const char* what, std::string_view detail = {}) {
  if (!ok) fail(what, detail);
}

/// A console as the program has one before the configured colours: ends every PROMPTINPUT at once.
using Console = test::ConsoleRig;

/// An input of two parts: what stands before the first NUL byte, and what follows it (nullopt
/// when there is no NUL).
struct TwoParts {
  std::string_view first;
  std::optional<std::string_view> second;
};

inline TwoParts splitAtNul(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t nul = input.find('\0');
  if (nul == std::string_view::npos) return {input, std::nullopt};
  return {input.substr(0, nul), input.substr(nul + 1)};
}

/// Upper case as the program makes it: a to z only.
inline std::string upperCased(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  }
  return out;
}

}  // namespace spt::fuzz
