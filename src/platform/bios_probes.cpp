// The probes over Machine: the bit fields, the EGA check, the ROM date check and the speed formula
// live here once. The machine supplies raw register and ROM answers; nothing here fails or shows.
#include "platform/bios_probes.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace spt {
namespace {

// Per processor class 1..4: the speed loop's constant. Divided by the ticks the loop took it gives
// the clock rate in hundredths of a megahertz.
constexpr std::array<uint16_t, 4> kSpeedConstants = {21'588, 17'459, 19'936, 41'524};
static_assert(kSpeedConstants[0] == 0x5454 && kSpeedConstants[1] == 0x4433);
static_assert(kSpeedConstants[2] == 0x4DE0 && kSpeedConstants[3] == 0xA234);

constexpr uint8_t kMonochromeTextMode = 7;
constexpr uint8_t kDisplayCombinationSupported = 0x1A;
constexpr size_t kDateLength = 8;
constexpr std::string_view kNoDate = "No Date ";
static_assert(kNoDate.size() == kDateLength);

bool validClass(int cpuClass) {
  return cpuClass >= 1 && cpuClass <= 4;
}

constexpr int kMostClockMHz = 9999;

}  // namespace

int16_t speedFromTicks(int16_t cpuClass, uint16_t ticks) noexcept {
  if (!validClass(cpuClass)) return 0;
  const uint32_t constant = kSpeedConstants[size_t(cpuClass - 1)];
  // No tick: the timer stood still; the constant or more: the reading crossed midnight.
  if (ticks == 0 || ticks >= constant) return 0;
  // Only class 4 in one tick comes out above 255 (415); it reports the most the result can hold.
  return int16_t(std::min<uint32_t>((constant / ticks + 50) / 100, 255));
}

BiosProbes::BiosProbes(Machine& machine) : machine_(machine) {}

int16_t BiosProbes::CPUTYPE() {
  return int16_t(std::clamp(machine_.cpuClass(), 1, 4));
}

int16_t BiosProbes::CPUSPEED(int16_t cpuClass) {
  if (!validClass(cpuClass)) return 0;
  // A machine that names its processor's clock (the Linux host) gives that, and the loop, which
  // cannot tell a clock above 415 MHz from another, is not run.
  if (const std::optional<int> mhz = machine_.processorClockMHz(); mhz && *mhz > 0)
    return int16_t(std::min(*mhz, kMostClockMHz));  // four digits still end in column 79
  return speedFromTicks(cpuClass, machine_.speedLoopTicks(cpuClass));
}

void BiosProbes::EQUIPMENT(int16_t& memoryK, int16_t& parallel, int16_t& serial,
                           int16_t& gamePort) {
  memoryK = int16_t(std::min<uint16_t>(machine_.memorySizeK(), INT16_MAX));
  const uint16_t word = machine_.equipmentWord();
  parallel = int16_t((word >> 14) & 3);
  serial = int16_t((word >> 9) & 7);
  gamePort = int16_t((word >> 12) & 1);
}

int16_t BiosProbes::FLOPPIES() {
  const uint16_t word = machine_.equipmentWord();
  if ((word & 1) == 0) return 0;
  return int16_t(((word >> 6) & 3) + 1);
}

int16_t BiosProbes::COLORMODE() {
  return machine_.videoMode() == kMonochromeTextMode ? 0 : -1;
}

void BiosProbes::EGAINFO(int16_t& kind, int16_t& memoryK) {
  const EgaAnswer answer = machine_.egaInformation();
  // Without an EGA the BIOS leaves BL at the 10h it was given.
  if (answer.bl > 3 || answer.bh > 1) {
    kind = 0;
    memoryK = 0;
    return;
  }
  kind = int16_t(answer.bh + 1);
  memoryK = int16_t(64 * (answer.bl + 1));
}

int16_t BiosProbes::VGAPRESENT() {
  return machine_.displayCombinationAnswer() == kDisplayCombinationSupported ? -1 : 0;
}

int16_t BiosProbes::MOUSERESET() {
  const MouseAnswer answer = machine_.mouseReset();
  return answer.ax == 0 ? 0 : int16_t(answer.bx);
}

void BiosProbes::BIOSDATE(std::string& text) {
  if (text.size() < kDateLength) return;
  const std::array<uint8_t, 8> rom = machine_.romDateBytes();
  // F000:FFF7 and F000:FFFA: the two "/" of mm/dd/yy.
  if (rom[2] == '/' && rom[5] == '/') {
    std::copy(rom.begin(), rom.end(), text.begin());
  } else {
    text.replace(0, kDateLength, kNoDate);
  }
}

int16_t BiosProbes::MODELBYTE() {
  return machine_.modelByte();
}

}  // namespace spt
