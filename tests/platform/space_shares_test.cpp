// The shares of a drive's space: df's Use% rounded up, the check's free share rounded down, and
// the two always adding up to 100, reserved blocks and all.
#include "platform/space_shares.h"

#include <gtest/gtest.h>

namespace spt {
namespace {

SpaceFigures figures(uint64_t total, uint64_t free, uint64_t rootFree) {
  SpaceFigures f;
  f.totalBytes = total;
  f.freeBytes = free;
  f.rootFreeBytes = rootFree;
  return f;
}

TEST(SpaceShares, UseAndFreeAddUpToOneHundred) {
  struct Case {
    SpaceFigures f;
    std::optional<uint64_t> use;
  };
  const Case cases[] = {
      {figures(1000, 1000, 1000), 0},
      {figures(1000, 0, 0), 100},
      {figures(1000, 455, 505), 53},  // 495 used of 950: 52.1% is 53% as df rounds it
      {figures(1000, 999, 999), 1},   // a byte in use is 1%
      {figures(1000, 1, 1), 100},     // a byte free is 0% free
      {figures(UINT64_MAX, UINT64_MAX / 3, UINT64_MAX / 2), 61},  // no overflow
      {figures(0, 0, 0), std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dfUsePercent(c.f), c.use) << c.f.totalBytes << " " << c.f.freeBytes;
    const std::optional<uint64_t> free = freePercent(c.f);
    ASSERT_EQ(free.has_value(), c.use.has_value());
    if (free) {
      EXPECT_EQ(*free + *c.use, 100u) << c.f.totalBytes << " " << c.f.freeBytes;
    }
  }
}

TEST(SpaceShares, TheBarsShareIsFreeOverTotal) {
  const FreeShare share = freeShare(455.0, 1000.0);
  EXPECT_DOUBLE_EQ(share.fraction, 0.455);
  EXPECT_DOUBLE_EQ(share.percent, 45.5);  // of every block, where Use% counts without root's
}

TEST(SpaceShares, Inodes) {
  SpaceFigures f = figures(1, 1, 1);
  EXPECT_EQ(inodeUsePercent(f), std::nullopt);
  EXPECT_EQ(inodeFreePercent(f), std::nullopt);
  f.files = 1000;
  f.freeFiles = 995;
  EXPECT_EQ(usedInodes(f), 5u);
  EXPECT_EQ(inodeUsePercent(f), 1u);
  EXPECT_EQ(inodeFreePercent(f), 99u);
}

}  // namespace
}  // namespace spt
