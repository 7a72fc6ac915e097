// A platform function's answer: its value, or the code of the failure that kept it from making
// one. The one way a function inside the platform says that it failed (docs/design.md, "Errors"):
// the code's kind is in the type, the host's errno unless another is named (DosError at the
// machine's interface). No exceptions, and nothing allocated but the value itself.
#pragma once

#include <concepts>
#include <optional>
#include <utility>

namespace spt {

/// A failure's code, from which a Result is made: `return Failed{errno};`.
template <typename Code>
struct Failed {
  Code code;
};
template <typename Code>
Failed(Code) -> Failed<Code>;

template <typename T, typename Code = int>
class [[nodiscard]] Result {
 public:
  Result(T value) : value_(std::move(value)) {}
  template <typename From>
  requires std::convertible_to<From, Code> Result(Failed<From> failed) : code_(Code(failed.code)) {}

  bool ok() const noexcept { return value_.has_value(); }
  /// ok(); not for a Result<bool>, where `if (r)` would read as the value.
  explicit operator bool() const noexcept requires(!std::same_as<T, bool>) { return ok(); }
  /// The failure's code; Code{} when there is a value.
  const Code& error() const noexcept { return code_; }

  /// The value; only when ok().
  T& operator*() & { return *value_; }
  const T& operator*() const& { return *value_; }
  T&& operator*() && { return std::move(*value_); }
  T* operator->() { return &*value_; }
  const T* operator->() const { return &*value_; }
  /// The value, or fallback after a failure.
  T valueOr(T fallback) const& { return value_ ? *value_ : std::move(fallback); }
  T valueOr(T fallback) && { return value_ ? std::move(*value_) : std::move(fallback); }

 private:
  std::optional<T> value_;
  Code code_{};
};

}  // namespace spt
