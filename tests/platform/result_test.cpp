// A platform function's answer: a value that may only move, a failure's code kept as the
// function's type names it, a failure that holds no value, and no truth test of a Result<bool>.
#include "platform/result.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <string>
#include <type_traits>

namespace spt {
namespace {

struct Number {
  int16_t number = 0;
};

Result<std::unique_ptr<int>> made(bool succeed) {
  if (!succeed) return Failed{EMFILE};
  return std::make_unique<int>(7);
}

TEST(Result, HoldsAValueThatOnlyMovesOrTheFailuresCode) {
  Result<std::unique_ptr<int>> good = made(true);
  ASSERT_TRUE(good);
  EXPECT_EQ(good.error(), 0);
  std::unique_ptr<int> taken = std::move(*good);
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(*taken, 7);

  const Result<std::unique_ptr<int>> bad = made(false);
  EXPECT_FALSE(bad.ok());
  EXPECT_EQ(bad.error(), EMFILE);
}

// `if (r)` on a Result<bool> would read as its value: only ok() says whether there is one.
static_assert(!std::is_constructible_v<bool, Result<bool>>);
static_assert(std::is_constructible_v<bool, Result<int>>);

TEST(Result, TakesACodeOfItsOwnKindAndFallsBack) {
  // An int literal becomes the code type the function names.
  const Result<std::string, int16_t> narrow = Failed{18};
  EXPECT_EQ(narrow.error(), 18);
  const Result<std::string, Number> tagged = Failed{Number{3}};
  EXPECT_EQ(tagged.error().number, 3);
  EXPECT_EQ(Result<std::string>(Failed{ENOENT}).valueOr("none"), "none");
  EXPECT_EQ(Result<std::string>("found").valueOr("none"), "found");
}

}  // namespace
}  // namespace spt
