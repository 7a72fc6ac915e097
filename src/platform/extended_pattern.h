// A POSIX extended regular expression, as the C library compiles and matches it: what --check's
// -r, -R, -i and -I select by, so that an expression means here what it means to check_disk.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace spt {

class ExtendedPattern {
 public:
  /// The compiled expression, or the library's message about why it is none.
  struct Compiled;
  static Compiled compile(const std::string& expression, bool ignoreCase);

  /// Whether the expression matches anywhere in the text (a NUL in it ends the text).
  bool matches(const std::string& text) const;

  ~ExtendedPattern();
  ExtendedPattern(ExtendedPattern&&) noexcept;
  ExtendedPattern& operator=(ExtendedPattern&&) noexcept;

 private:
  struct State;
  explicit ExtendedPattern(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

struct ExtendedPattern::Compiled {
  std::optional<ExtendedPattern> pattern;
  std::string error;
};

}  // namespace spt
