// "This call raises run-time error N", for EXPECT_TRUE, with the code it did raise (or that it
// raised none) in the failure.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

#include "platform/run_time_error.h"

namespace spt::test {

inline ::testing::AssertionResult raises(int16_t code, const std::function<void()>& call) {
  try {
    call();
  } catch (const RunTimeError& e) {
    if (e.errorCode == code) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "raised " << e.errorCode << ", not " << code;
  }
  return ::testing::AssertionFailure() << "raised nothing, not " << code;
}

}  // namespace spt::test
