// The C library's regcomp and regexec behind ExtendedPattern.
#include "platform/extended_pattern.h"

#include <regex.h>

#include <array>

namespace spt {

// Compiles a POSIX extended regular expression once and tests texts against it; State owns the
// compiled form and frees it.
struct ExtendedPattern::State {
  regex_t compiled{};
  ~State() { regfree(&compiled); }
};

ExtendedPattern::ExtendedPattern(std::unique_ptr<State> state) : state_(std::move(state)) {}
// Defaulted here because unique_ptr's deleter needs State complete.
ExtendedPattern::~ExtendedPattern() = default;
ExtendedPattern::ExtendedPattern(ExtendedPattern&&) noexcept = default;
ExtendedPattern& ExtendedPattern::operator=(ExtendedPattern&&) noexcept = default;

ExtendedPattern::Compiled ExtendedPattern::compile(const std::string& expression, bool ignoreCase) {
  regex_t compiled{};
  const int flags = REG_EXTENDED | REG_NOSUB | (ignoreCase ? REG_ICASE : 0);
  if (const int error = regcomp(&compiled, expression.c_str(), flags); error != 0) {
    std::array<char, 256> message{};
    regerror(error, &compiled, message.data(), message.size());
    return {std::nullopt, message.data()};
  }
  // Made only after regcomp succeeds, so regfree never runs on a failed compile; the struct copy
  // hands regcomp's buffers to State.
  auto state = std::make_unique<State>();
  state->compiled = compiled;
  return {ExtendedPattern(std::move(state)), ""};
}

bool ExtendedPattern::matches(const std::string& text) const {
  // Unanchored, and reads text only up to its first NUL; a regexec error also counts as no match.
  return regexec(&state_->compiled, text.c_str(), 0, nullptr, 0) == 0;
}

}  // namespace spt
