// Host facts: the DMI date, mice in the input device list, a fixture /sys and /dev tree, and the
// speed workload's ticks.
#include "platform/host/machine/probes.h"

#include <gtest/gtest.h>

#include "platform/devices.h"
#include "support/temp_tree.h"

namespace spt::host {
namespace {

std::string bytes(const std::array<uint8_t, 8>& rom) {
  return std::string(rom.begin(), rom.end());
}

TEST(RomDate, FromDmi) {
  const std::string none(8, '\0');
  const std::pair<const char*, std::string> cases[] = {
      {"01/10/1984\n", "01/10/84"}, {"12/31/2099", "12/31/99"},
      {"03/07/89", "03/07/89"},     {"", none},
      {"2019-03-14", none},         {"1/2/2019", none},
      {"ab/cd/efgh", none},         {"01/10/19845", none},
      {"01-10-1984", none},
  };
  for (const auto& [dmi, rom] : cases)
    EXPECT_EQ(bytes(romDateFromDmi(dmi)), rom) << dmi;
}

// /proc/bus/input/devices of a PC with a keyboard, a power button and a three-button mouse.
constexpr char kKeyboardAndMouse[] =
    "I: Bus=0011 Vendor=0001 Product=0001 Version=ab41\n"
    "N: Name=\"AT Translated Set 2 keyboard\"\n"
    "H: Handlers=sysrq kbd event0 leds\n"
    "B: EV=120013\n"
    "B: KEY=402000000 3803078f800d001 feffffdfffefffff fffffffffffffffe\n"
    "\n"
    "I: Bus=0019 Vendor=0000 Product=0001 Version=0000\n"
    "N: Name=\"Power Button\"\n"
    "H: Handlers=kbd event1\n"
    "B: KEY=10000000000000 0\n"
    "\n"
    "I: Bus=0011 Vendor=0002 Product=0001 Version=0000\n"
    "N: Name=\"PS/2 Generic Mouse\"\n"
    "H: Handlers=mouse0 event2\n"
    "B: EV=7\n"
    "B: KEY=70000 0 0 0 0\n"
    "B: REL=3\n";

TEST(Mouse, ButtonsOfTheFirstMouse) {
  EXPECT_EQ(mouseButtonsFromInputDevices(kKeyboardAndMouse), 3);
  EXPECT_EQ(mouseButtonsFromInputDevices(""), 0);
  // Without its mouse the list has no pointer with buttons.
  const std::string keyboardOnly(kKeyboardAndMouse,
                                 std::string_view(kKeyboardAndMouse).find("\n\nI: Bus=0011 V"));
  EXPECT_EQ(mouseButtonsFromInputDevices(keyboardOnly), 0);

  // A tablet (absolute axes, no mouse handler) with two buttons; bitmaps in 32-bit words.
  const char tablet[] =
      "N: Name=\"QEMU Tablet\"\n"
      "H: Handlers=event3\n"
      "B: KEY=30000 0 0 0 0 0 0 0 0\n"
      "B: ABS=3\n";
  EXPECT_EQ(mouseButtonsFromInputDevices(tablet, 32), 2);
  // Buttons without pointer axes (a remote control, say) are no mouse.
  EXPECT_EQ(mouseButtonsFromInputDevices("N: Name=\"Remote\"\nB: KEY=70000 0 0 0 0\n"), 0);
}

TEST(HostFacts, FixtureTree) {
  test::TempTree t;
  t.dir("sys/block/fd0");
  t.dir("sys/block/fd1");
  t.dir("sys/block/sda");
  t.file("sys/class/tty/ttyS0/type", "4\n");  // a 16550A
  t.file("sys/class/tty/ttyS1/type", "0\n");  // a port nobody answers
  t.file("sys/class/tty/ttyS2/type", "4\n");
  t.dir("sys/class/tty/tty1");
  t.dir("sys/class/parport/parport0");
  t.file("dev/input/js0");
  t.file("dev/input/mice");
  t.file("sys/firmware/memmap/0/start", "0x0\n");
  t.file("sys/firmware/memmap/0/end", "0x9fbff\n");
  t.file("sys/firmware/memmap/0/type", "System RAM\n");
  t.file("sys/firmware/memmap/1/start", "0x100000\n");
  t.file("sys/firmware/memmap/1/end", "0xbfffffff\n");
  t.file("sys/firmware/memmap/1/type", "System RAM\n");
  t.file("proc/bus/input/devices", kKeyboardAndMouse);
  t.file("sys/class/dmi/id/bios_date", "04/01/2014\n");

  const HostFacts facts(t.root());
  EXPECT_EQ(facts.disketteDrives(), 2);
  EXPECT_EQ(facts.serialPorts(), 2);
  EXPECT_EQ(facts.parallelPorts(), 1);
  EXPECT_TRUE(facts.gamePort());
  EXPECT_EQ(facts.conventionalMemoryK(), 639);
  EXPECT_EQ(facts.mouseButtons(), 3);
  EXPECT_EQ(bytes(facts.romDate()), "04/01/14");
}

TEST(HostFacts, EmptyTreeGivesTheMissingFactValues) {
  test::TempTree t;
  const HostFacts facts(t.root());
  EXPECT_EQ(facts.disketteDrives(), 0);
  EXPECT_EQ(facts.serialPorts(), 0);
  EXPECT_EQ(facts.parallelPorts(), 0);
  EXPECT_FALSE(facts.gamePort());
  EXPECT_EQ(facts.conventionalMemoryK(), 640);
  EXPECT_EQ(facts.mouseButtons(), 0);
  EXPECT_EQ(bytes(facts.romDate()), std::string(8, '\0'));
}

TEST(HostFacts, CountsKeepToTheirFields) {
  test::TempTree t;
  for (int i = 0; i < 6; ++i)
    t.dir("sys/block/fd" + std::to_string(i));
  for (int i = 0; i < 9; ++i)
    t.file("sys/class/tty/ttyS" + std::to_string(i) + "/type", "4");
  for (int i = 0; i < 5; ++i)
    t.file("dev/lp" + std::to_string(i));  // no /sys/class/parport: the device nodes count
  t.file("sys/firmware/memmap/0/start", "0x0");
  t.file("sys/firmware/memmap/0/end", "0xfffff");  // a first region past 640 K
  t.file("sys/firmware/memmap/0/type", "System RAM");
  const HostFacts facts(t.root());
  EXPECT_EQ(facts.disketteDrives(), 4);
  EXPECT_EQ(facts.serialPorts(), 7);
  EXPECT_EQ(facts.parallelPorts(), 3);
  EXPECT_EQ(facts.conventionalMemoryK(), 640);
}

TEST(HostFacts, LowMemoryFoundWhereverTheFirmwareListsIt) {
  test::TempTree t;
  const auto region = [&](int n, const char* start, const char* end, const char* type) {
    const std::string dir = "sys/firmware/memmap/" + std::to_string(n);
    t.file(dir + "/start", start);
    t.file(dir + "/end", end);
    t.file(dir + "/type", type);
  };
  region(0, "0x100000", "0xbfffffff", "System RAM");
  region(1, "0x0", "0x9ffff", "Reserved");  // at 0, but no RAM
  region(2, "0x0", "0x7ffff", "System RAM");
  EXPECT_EQ(HostFacts(t.root()).conventionalMemoryK(), 512);
}

TEST(ProcessorClock, FromCpufreqAndCpuinfo) {
  const std::pair<const char*, std::optional<int>> cpufreq[] = {
      {"2450000\n", 2450}, {"3599500", 3600},  {"800000", 800},
      {"0", std::nullopt}, {"", std::nullopt}, {"fast", std::nullopt},
  };
  for (const auto& [text, mhz] : cpufreq)
    EXPECT_EQ(clockMHzFromCpufreq(text), mhz) << text;
  const std::pair<const char*, std::optional<int>> cpuinfo[] = {
      {"processor\t: 0\nmodel name\t: Some CPU @ 2.40GHz\ncpu MHz\t\t: 2394.454\n"
       "processor\t: 1\ncpu MHz\t\t: 3000.000\n",
       2394},
      {"cpu MHz : 799.5", 800},
      {"processor : 0\nBogoMIPS : 48.00\n", std::nullopt},  // many ARM kernels name no clock
      {"cpu MHz\t\t: unknown\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [text, mhz] : cpuinfo)
    EXPECT_EQ(clockMHzFromCpuinfo(text), mhz) << text;
}

TEST(ProcessorClock, CpufreqFirstThenCpuinfo) {
  test::TempTree t;
  EXPECT_EQ(HostFacts(t.root()).processorClockMHz(), std::nullopt);
  t.file("proc/cpuinfo", "processor\t: 0\ncpu MHz\t\t: 1996.250\n");
  EXPECT_EQ(HostFacts(t.root()).processorClockMHz(), 1996);
  t.file("sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq", "4200000\n");
  EXPECT_EQ(HostFacts(t.root()).processorClockMHz(), 4200);
}

TEST(Speed, DurationInTicks) {
  const int64_t tick = kTickLength.count();
  const std::pair<int64_t, uint16_t> cases[] = {
      {0, 1},
      {tick / 3, 1},
      {tick, 1},
      {tick * 3 / 2 + 1, 2},
      {tick * 25, 25},
      {tick * 25 + tick / 2 - 1, 25},
      {tick * 70'000, 65'535},
  };
  for (const auto& [ns, ticks] : cases)
    EXPECT_EQ(ticksFromDuration(std::chrono::nanoseconds(ns)), ticks) << ns;
}

TEST(Speed, WorkloadTakesRealTime) {
  EXPECT_GT(timeSpeedWorkload(20).count(), 0);
  EXPECT_GT(timeSpeedWorkload(2).count(), 0);
}

}  // namespace
}  // namespace spt::host
