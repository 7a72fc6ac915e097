// BIOS probes: the speed formula, the equipment-word fields, the EGA and VGA answer checks, the
// mouse answer and the ROM date check, on a simulated PC whose raw answers the tests set.
#include "platform/bios_probes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/doubles/simulated_pc.h"

namespace spt {
namespace {

using ::testing::ElementsAre;

class BiosProbesTest : public ::testing::Test {
 protected:
  sim::Profile& profile() { return pc.machine.profile(); }

  sim::SimulatedPc pc;
  BiosProbes probes{pc.machine};
};

TEST(SpeedFromTicks, TheFormulaItsConstantsAndItsZeroCases) {
  struct Case {
    int16_t cpuClass;
    uint16_t ticks;
    int16_t mhz;
  };
  const Case cases[] = {
      {3, 25, 8},   // 19,936 div 25 = 797
      {2, 22, 8},   // 17,459 div 22 = 793
      {4, 26, 16},  // 41,524 div 26 = 1,597
      {1, 45, 5},   // 21,588 div 45 = 479
      {4, 166, 3},  // 250: a half rounds up
      {1, 48, 4},   // 449
      {0, 25, 0},     {5, 25, 0},     {-1, 25, 0},    {INT16_MAX, 1, 0},
      {3, 0, 0},      {1, 0, 0},      {4, 0, 0},      {1, 21'587, 0},
      {1, 21'588, 0}, {2, 17'459, 0}, {3, 19'936, 0}, {4, 41'524, 0},
      {4, 65'535, 0}, {3, 19'935, 0}, {4, 1, 255},  // 415 does not fit the result's byte
      {4, 2, 208},    {3, 1, 199},    {1, 1, 216},    {2, 1, 175},
  };
  for (const Case& c : cases)
    EXPECT_EQ(speedFromTicks(c.cpuClass, c.ticks), c.mhz) << c.cpuClass << " / " << c.ticks;
}

TEST_F(BiosProbesTest, CpuSpeedRunsTheLoopOnlyForAClassOfOneToFour) {
  profile().speedTicks = 25;
  EXPECT_EQ(probes.CPUSPEED(0), 0);
  EXPECT_EQ(probes.CPUSPEED(5), 0);
  EXPECT_EQ(probes.CPUSPEED(-1), 0);
  EXPECT_EQ(pc.machine.callCount("speedLoopTicks"), 0);
  EXPECT_EQ(probes.CPUSPEED(3), 8);
  profile().speedTicks = 0;
  EXPECT_EQ(probes.CPUSPEED(3), 0);
  EXPECT_THAT(pc.machine.callLog(), ElementsAre("speedLoopTicks 3", "speedLoopTicks 3"));
}

TEST(CpuSpeedOnAMachineThatNamesItsClock, TheClockStandsInAndTheLoopRunsOnlyWithoutOne) {
  // The Linux host's kind of machine: the kernel's word for the clock, else the loop.
  struct ClockedMachine : sim::SimMachine {
    std::optional<int> clock;
    std::optional<int> processorClockMHz() override { return clock; }
  };
  struct Case {
    uint16_t ticks;
    std::optional<int> clock;
    int16_t mhz;
  };
  const Case kCases[] = {
      {1, 2450, 2450},        {26, 2450, 2450}, {0, 800, 800},  // a clock: whatever the loop
      {1, 12'000, 9999},                                        // four digits at most
      {1, std::nullopt, 255}, {1, 0, 255},                      // none: the formula and its clamp
      {2, std::nullopt, 208}, {26, 0, 16},      {0, std::nullopt, 0},
  };
  for (const Case& c : kCases) {
    ClockedMachine machine;
    machine.profile().cpuClass = 4;
    machine.profile().speedTicks = c.ticks;
    machine.clock = c.clock;
    BiosProbes probes(machine);
    EXPECT_EQ(probes.CPUSPEED(4), c.mhz) << c.ticks << " ticks";
    const bool clockNamed = c.clock.value_or(0) > 0;
    EXPECT_EQ(machine.callCount("speedLoopTicks"), clockNamed ? 0 : 1) << "the loop ran";
  }
}

TEST_F(BiosProbesTest, TheSimulatedPcKeepsTheFormulaForOneTick) {
  profile().speedTicks = 1;
  EXPECT_EQ(probes.CPUSPEED(4), 255);
  EXPECT_EQ(probes.CPUSPEED(3), 199);
}

TEST_F(BiosProbesTest, CpuTypeIsTheMachinesClass) {
  for (int cpuClass = 1; cpuClass <= 4; ++cpuClass) {
    profile().cpuClass = cpuClass;
    EXPECT_EQ(probes.CPUTYPE(), cpuClass);
  }
}

TEST_F(BiosProbesTest, EquipmentFieldsAndFloppies) {
  struct Case {
    uint16_t word;
    int16_t parallel, serial, gamePort, floppies;
  };
  const Case cases[] = {
      {0x4241, 1, 1, 0, 2},  // bits 0, 6, 9, 14
      {0x0041, 0, 0, 0, 2}, {0x0001, 0, 0, 0, 1}, {0x00C1, 0, 0, 0, 4},
      {0x0040, 0, 0, 0, 0},  // bits 6-7 count only with bit 0
      {0x00C0, 0, 0, 0, 0}, {0x0000, 0, 0, 0, 0}, {0x1000, 0, 0, 1, 0},
      {0x0E00, 0, 7, 0, 0}, {0xC000, 3, 0, 0, 0}, {0xFFFF, 3, 7, 1, 4},
      {0x2130, 0, 0, 0, 0},  // bits 4, 5, 8 and 13 belong to none of them
  };
  for (const Case& c : cases) {
    profile().equipment = c.word;
    int16_t memoryK = -1, parallel = -1, serial = -1, gamePort = -1;
    probes.EQUIPMENT(memoryK, parallel, serial, gamePort);
    EXPECT_EQ(memoryK, 640) << std::hex << c.word;
    EXPECT_EQ(parallel, c.parallel) << std::hex << c.word;
    EXPECT_EQ(serial, c.serial) << std::hex << c.word;
    EXPECT_EQ(gamePort, c.gamePort) << std::hex << c.word;
    EXPECT_EQ(probes.FLOPPIES(), c.floppies) << std::hex << c.word;
  }
}

TEST_F(BiosProbesTest, MemoryThatASignedNumberCannotHoldStaysPositive) {
  profile().memoryK = 0xFFFF;
  int16_t memoryK = 0, parallel = 0, serial = 0, gamePort = 0;
  probes.EQUIPMENT(memoryK, parallel, serial, gamePort);
  EXPECT_EQ(memoryK, INT16_MAX);
}

TEST_F(BiosProbesTest, ColorModeIsZeroOnlyInTheMonochromeTextMode) {
  for (auto [mode, expected] : {std::pair{7, 0}, {3, -1}, {2, -1}, {0, -1}, {0x13, -1}}) {
    profile().videoMode = uint8_t(mode);
    EXPECT_EQ(probes.COLORMODE(), expected) << mode;
  }
}

TEST_F(BiosProbesTest, EgaInfoChecksTheAnswerAndCountsSixtyFourKSteps) {
  struct Case {
    EgaAnswer answer;
    int16_t kind, memoryK;
  };
  const Case cases[] = {
      {{0, 3}, 1, 256}, {{0, 0}, 1, 64},  {{0, 1}, 1, 128},
      {{1, 2}, 2, 192}, {{1, 3}, 2, 256}, {{0, 0x10}, 0, 0},  // BL left as given: no EGA
      {{0, 4}, 0, 0},   {{2, 0}, 0, 0},   {{0xFF, 0xFF}, 0, 0},
  };
  for (const Case& c : cases) {
    profile().ega = c.answer;
    int16_t kind = -1, memoryK = -1;
    probes.EGAINFO(kind, memoryK);
    EXPECT_EQ(kind, c.kind) << int(c.answer.bh) << " " << int(c.answer.bl);
    EXPECT_EQ(memoryK, c.memoryK) << int(c.answer.bh) << " " << int(c.answer.bl);
  }
}

TEST_F(BiosProbesTest, VgaIsPresentOnlyWhenTheBiosAnswersOneAh) {
  for (auto [al, expected] : {std::pair{0x1A, -1}, {0x00, 0}, {0x12, 0}, {0xFF, 0}}) {
    profile().displayCombination = uint8_t(al);
    EXPECT_EQ(probes.VGAPRESENT(), expected) << al;
  }
}

TEST_F(BiosProbesTest, MouseButtonsOnlyWithADriver) {
  struct Case {
    MouseAnswer answer;
    int16_t buttons;
  };
  const Case cases[] = {{{0xFFFF, 2}, 2}, {{0xFFFF, 3}, 3}, {{0, 0}, 0}, {{0, 3}, 0}};
  for (const Case& c : cases) {
    profile().mouse = c.answer;
    EXPECT_EQ(probes.MOUSERESET(), c.buttons) << c.answer.ax << " " << c.answer.bx;
  }
}

TEST_F(BiosProbesTest, BiosDateNeedsBothSlashes) {
  struct Case {
    std::string_view rom;
    std::string_view text;
  };
  const Case cases[] = {
      {"01/10/84", "01/10/84"}, {"11/15/85", "11/15/85"}, {"xx/yy/zz", "xx/yy/zz"},
      {"01-10-84", "No Date "}, {"01/10-84", "No Date "}, {"01-10/84", "No Date "},
      {"0110/84/", "No Date "}, {"        ", "No Date "},
  };
  for (const Case& c : cases) {
    std::copy(c.rom.begin(), c.rom.end(), profile().romDate.begin());
    std::string text(8, ' ');
    probes.BIOSDATE(text);
    EXPECT_EQ(text, c.text) << c.rom;
  }
}

TEST_F(BiosProbesTest, BiosDateWritesOnlyEightCharactersAndNothingIntoAShortText) {
  const std::string_view rom = "01/10/84";
  std::copy(rom.begin(), rom.end(), profile().romDate.begin());
  std::string longer(12, '*'), shorter(7, '*'), empty;
  probes.BIOSDATE(longer);
  probes.BIOSDATE(shorter);
  probes.BIOSDATE(empty);
  EXPECT_EQ(longer, "01/10/84****");
  EXPECT_EQ(shorter, "*******");
  EXPECT_EQ(empty, "");
}

TEST_F(BiosProbesTest, ModelByteIsUnsigned) {
  for (int model : {0xFC, 0xFF, 0xF8, 0x00}) {
    profile().model = uint8_t(model);
    EXPECT_EQ(probes.MODELBYTE(), model);
  }
}

}  // namespace
}  // namespace spt
