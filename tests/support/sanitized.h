// Whether the tests and the programs they run were built with a sanitizer. Its runtime needs
// what some tests take away on purpose (/proc, free descriptors, no tracer), so those skip.
#pragma once

namespace spt::test {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif
#else
inline constexpr bool kSanitized = false;
#endif

}  // namespace spt::test
