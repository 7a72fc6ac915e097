// The simulated PC bundle: its platform is made of its own parts, its clock starts at the
// profile's time of day, and a faulty profile text stops the test with the parser's message.
#include "support/doubles/simulated_pc.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace spt::sim {
namespace {

TEST(SimulatedPc, ThePlatformIsMadeOfItsOwnParts) {
  SimulatedPc pc;
  const Platform p = pc.platform();
  EXPECT_EQ(&p.machine, &pc.machine);
  EXPECT_EQ(&p.ticks, &pc.ticks);
  EXPECT_EQ(&p.keyboard, &pc.keyboard);
  EXPECT_EQ(&p.bell, &pc.bell);
  EXPECT_EQ(&p.video, &pc.video);
  EXPECT_EQ(&p.files, &pc.files);
  EXPECT_EQ(&p.environment, &pc.environment);
  EXPECT_EQ(&p.display, &pc.display);
}

TEST(SimulatedPc, TheClockStartsAtTheProfilesTimeAndMovesOnlyWhenAsked) {
  SimulatedPc standard;
  EXPECT_EQ(standard.ticks.ticksSinceMidnight(), 853'054u);  // 13:00:56
  SimulatedPc late("[machine]\ntime = 23:59:59");
  EXPECT_EQ(late.ticks.ticksSinceMidnight(), 1'572'956u);
  late.ticks.advance(84);
  EXPECT_EQ(late.ticks.ticksSinceMidnight(), 0u);  // past midnight the count starts again
}

TEST(SimulatedPc, AFaultyProfileTextThrowsTheParsersMessage) {
  try {
    SimulatedPc pc("[machine]\ncpu = 9");
    ADD_FAILURE() << "no exception";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "profile:2: bad value '9' for cpu: expected 1 to 4");
  }
}

}  // namespace
}  // namespace spt::sim
