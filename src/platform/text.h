// Small text helpers of the platform's readers (the simulated PC's profile, the drive map, the
// host's probe files).
#pragma once

#include <string_view>

namespace spt {

/// s without the characters of set at either end.
constexpr std::string_view trimmed(std::string_view s, std::string_view set) noexcept {
  const size_t first = s.find_first_not_of(set);
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(set) - first + 1);
}

}  // namespace spt
