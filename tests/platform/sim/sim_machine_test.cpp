// The simulated PC's machine: a drive's state raised from every disk access, no drive answered
// as DOS answers it, and the call log that lets tests see which probes ran.
#include "platform/sim/sim_machine.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/run_time_error.h"
#include "support/raises.h"

namespace spt::sim {
namespace {

using ::testing::ElementsAre;

SimMachine machineWith(std::string_view text) {
  ParsedProfile parsed = parseProfile(text, "test.pc");
  EXPECT_TRUE(parsed) << parsed.error;
  return SimMachine(parsed ? *parsed.profile : Profile{});
}

TEST(SimMachine, EveryDiskAccessToADriveThatDoesNotAnswerRaisesItsError) {
  SimMachine m =
      machineWith("[drive A]\nstate = not-ready\n[drive C]\n[drive D]\nstate = error 57");
  for (auto [drive, code] : {std::pair{1, int16_t(71)}, {4, int16_t(57)}}) {
    EXPECT_TRUE(test::raises(code, [&] { m.diskFree(drive); })) << drive;
    EXPECT_TRUE(test::raises(code, [&] { (void)m.volumeLabel(drive); })) << drive;
    EXPECT_TRUE(test::raises(code, [&] { m.currentDirectory(drive); })) << drive;
  }
  m.profile().currentDrive = 1;
  EXPECT_EQ(m.currentDrive(), 1);  // naming the current drive touches no disk
  EXPECT_NO_THROW(m.diskFree(3));
}

TEST(SimMachine, NoDriveIsAnsweredAsDosAnswersIt) {
  SimMachine m;
  for (int drive : {1, 2, 4, 26, 0, 27, -5, 1000}) {
    EXPECT_FALSE(m.diskFree(drive)) << drive;
    EXPECT_EQ(m.volumeLabel(drive).error(), dos_error::kPathNotFound) << drive;
    EXPECT_FALSE(m.currentDirectory(drive)) << drive;
  }
  EXPECT_EQ(m.volumeLabel(3).error(), dos_error::kNoMoreFiles);
  m.profile().drive(3)->label = "ABCDEFGH.IJK";
  const DosAnswer<std::string> found = m.volumeLabel(3);
  ASSERT_TRUE(found) << found.error();
  EXPECT_EQ(*found, "ABCDEFGH.IJK");
}

TEST(SimMachine, TheCallLogNamesEachCallAndItsDriveOrClass) {
  SimMachine m;
  m.diskFree(3);
  (void)m.volumeLabel(27);
  m.speedLoopTicks(4);
  m.mouseReset();
  m.diskFree(3);
  EXPECT_THAT(m.callLog(), ElementsAre("diskFree C", "volumeLabel 27", "speedLoopTicks 4",
                                       "mouseReset", "diskFree C"));
  EXPECT_EQ(m.callCount("diskFree"), 2);
  EXPECT_EQ(m.callCount("mouseReset"), 1);
  EXPECT_EQ(m.callCount("cpuClass"), 0);
  m.clearCallLog();
  EXPECT_EQ(m.callCount("diskFree"), 0);
}

}  // namespace
}  // namespace spt::sim
