// Every floating-point rounding mode, and a guard that sets one for a scope: the program's
// roundings must not depend on the mode a library or a caller left behind.
#pragma once

#include <cfenv>

namespace spt::test {

inline constexpr int kRoundingModes[] = {FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO};

class RoundingMode {
 public:
  explicit RoundingMode(int mode) : saved_(std::fegetround()) { std::fesetround(mode); }
  ~RoundingMode() { std::fesetround(saved_); }
  RoundingMode(const RoundingMode&) = delete;
  RoundingMode& operator=(const RoundingMode&) = delete;

 private:
  int saved_;
};

}  // namespace spt::test
