// The host machine's raw answers: the display adapter from the terminal's colour, the equipment
// word from host facts, the fixed DOS answers, the speed loop, the clock.
#include "platform/host/machine/host_machine.h"

#include <gtest/gtest.h>

#include <ctime>

#include "platform/host/drives/host_drives.h"
#include "support/temp_tree.h"

namespace spt::host {
namespace {

class HostMachineTest : public ::testing::Test {
 protected:
  HostMachineTest() {
    HostDriveOptions o;
    o.driveList = "C=/";
    o.workingDirectory = "/";
    drives = std::make_unique<HostDrives>(o);
  }
  HostMachine machine(bool colour, std::string facts = "/nonexistent") {
    return HostMachine(*drives, {colour, std::move(facts)});
  }
  std::unique_ptr<HostDrives> drives;
};

TEST_F(HostMachineTest, ColourTerminalIsAVga) {
  HostMachine m = machine(true);
  EXPECT_EQ(m.displayCombinationAnswer(), 0x1A);
  EXPECT_EQ(m.videoMode(), 3);
  EXPECT_EQ(m.egaInformation().bh, 0);
  EXPECT_EQ(m.egaInformation().bl, 3);
  EXPECT_EQ(m.equipmentWord() & 0x30, 0x20);
}

TEST_F(HostMachineTest, MonochromeTerminalIsNeitherVgaNorEga) {
  HostMachine m = machine(false);
  EXPECT_NE(m.displayCombinationAnswer(), 0x1A);
  EXPECT_EQ(m.videoMode(), 7);
  EXPECT_EQ(m.egaInformation().bl, 0x10);  // left as it was: no EGA
  EXPECT_EQ(m.equipmentWord() & 0x30, 0x30);
}

TEST_F(HostMachineTest, EquipmentWordAndMouseFromHostFacts) {
  test::TempTree t;
  t.dir("sys/block/fd0");
  t.dir("sys/block/fd1");
  t.file("sys/class/tty/ttyS0/type", "4");
  t.dir("sys/class/parport/parport0");
  t.file("proc/bus/input/devices", "H: Handlers=mouse0\nB: KEY=30000 0 0 0 0\nB: REL=3\n");
  HostMachine m = machine(true, t.root());
  // 2 diskettes (bits 0, 6), coprocessor, mouse, colour 80 x 25, 1 serial, 1 parallel.
  EXPECT_EQ(m.equipmentWord(), 0x0001 | 0x0040 | 0x0002 | 0x0004 | 0x0020 | 0x0200 | 0x4000);
  EXPECT_EQ(m.mouseReset().ax, 0xFFFF);
  EXPECT_EQ(m.mouseReset().bx, 2);

  test::TempTree bare;
  HostMachine none = machine(false, bare.root());
  EXPECT_EQ(none.equipmentWord(), 0x0002 | 0x0030);
  EXPECT_EQ(none.mouseReset().ax, 0);
  EXPECT_EQ(none.mouseReset().bx, 0);
  EXPECT_EQ(none.memorySizeK(), 640);
}

TEST_F(HostMachineTest, FixedAnswers) {
  HostMachine m = machine(true);
  EXPECT_EQ(m.dosVersion().al, 5);
  EXPECT_EQ(m.dosVersion().ah, 0);
  EXPECT_EQ(m.verifyFlag(), 0);
  EXPECT_EQ(m.cpuClass(), 4);
  EXPECT_EQ(m.modelByte(), 0xFC);
  EXPECT_EQ(m.currentDrive(), 3);
  EXPECT_EQ(m.currentDirectory(0), "");
}

TEST_F(HostMachineTest, SpeedLoopRunsOnlyForAClass) {
  HostMachine m = machine(true);
  for (int cls : {1, 2, 3, 4}) {
    const uint16_t ticks = m.speedLoopTicks(cls);
    EXPECT_GE(ticks, 1) << cls;
  }
  EXPECT_EQ(m.speedLoopTicks(0), 0);
  EXPECT_EQ(m.speedLoopTicks(5), 0);
}

TEST_F(HostMachineTest, TodayFromTheLocalClock) {
  HostMachine m = machine(true);
  const std::time_t before = std::time(nullptr);
  const LocalDate d = m.today();
  const std::time_t after = std::time(nullptr);
  const auto sameDay = [&](std::time_t when) {
    std::tm t{};
    localtime_r(&when, &t);
    return d.year == t.tm_year + 1900 && d.month == t.tm_mon + 1 && d.day == t.tm_mday &&
           d.weekday == t.tm_wday;
  };
  EXPECT_TRUE(sameDay(before) || sameDay(after));  // midnight may fall between
}

}  // namespace
}  // namespace spt::host
