// The host machine's raw answers. The choices where Linux has no such fact are written down in
// docs/probes.md; keep the two in step.
#include "platform/host/machine/host_machine.h"

#include <ctime>

namespace spt::host {
namespace {

// AAM steps per pass of the speed loop, by processor class 1..4.
constexpr int kStepsPerPass[] = {2, 7, 10, 20};

constexpr uint8_t kColourTextMode = 3;  // 80 x 25 colour text
constexpr uint8_t kMonoTextMode = 7;
constexpr uint8_t kDisplayCombinationSupported = 0x1A;
constexpr uint8_t kVgaMemoryStep = 3;  // BL for 256 K

// Equipment word fields.
constexpr uint16_t kHasDiskettes = 1u << 0;
constexpr uint16_t kHasCoprocessor = 1u << 1;
constexpr uint16_t kHasPointingDevice = 1u << 2;
constexpr uint16_t kColourVideo80 = 2u << 4;
constexpr uint16_t kMonoVideo = 3u << 4;

}  // namespace

HostMachine::HostMachine(DosDrives& drives, HostMachineOptions options)
    : drives_(drives), facts_(std::move(options.factsRoot)), colour_(options.colour) {}

int HostMachine::currentDrive() {
  return drives_.currentDrive();
}

std::optional<SpaceAnswer> HostMachine::diskFree(int drive) {
  if (std::optional<SpaceFigures> space = drives_.diskFree(drive)) return *space;  // in bytes
  return std::nullopt;
}

DosAnswer<std::string> HostMachine::volumeLabel(int drive) {
  return drives_.volumeLabel(drive);
}

std::optional<std::string> HostMachine::currentDirectory(int drive) {
  return drives_.currentDirectory(drive);
}

void HostMachine::expectDrives(const std::vector<int>& drives, size_t certain) {
  drives_.expectWalk(drives, certain);
}

DosVersionAnswer HostMachine::dosVersion() {
  return {kDosMajor, kDosMinor};
}

uint8_t HostMachine::verifyFlag() {
  return 0;  // Linux has no verify-after-write switch; the kernel checks its own writes
}

LocalDate HostMachine::today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (localtime_r(&now, &local) == nullptr) return {};
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_wday};
}

int HostMachine::cpuClass() {
  // Every processor Linux runs on here is of the 80386's class or later: 32-bit registers, a
  // flags register that keeps bits 12-14. On x86 that is literally so; elsewhere it stands for
  // "32-bit class or later".
  return 4;
}

uint16_t HostMachine::speedLoopTicks(int cpuClass) {
  if (cpuClass < 1 || cpuClass > 4) return 0;
  return ticksFromDuration(timeSpeedWorkload(kStepsPerPass[cpuClass - 1]));
}

std::optional<int> HostMachine::processorClockMHz() {
  // Asked before the speed loop: where it names a clock, the loop is not run.
  return facts_.processorClockMHz();
}

uint16_t HostMachine::memorySizeK() {
  return facts_.conventionalMemoryK();
}

uint16_t HostMachine::equipmentWord() {
  if (equipment_) return *equipment_;
  uint16_t word = kHasCoprocessor;
  word |= colour_ ? kColourVideo80 : kMonoVideo;
  if (const int diskettes = facts_.disketteDrives(); diskettes > 0)
    word |= kHasDiskettes | uint16_t((diskettes - 1) << 6);
  if (mouseButtons() > 0) word |= kHasPointingDevice;
  word |= uint16_t(facts_.serialPorts() << 9);
  if (facts_.gamePort()) word |= 1u << 12;
  word |= uint16_t(facts_.parallelPorts() << 14);
  equipment_ = word;
  return word;
}

uint8_t HostMachine::videoMode() {
  return colour_ ? kColourTextMode : kMonoTextMode;
}

EgaAnswer HostMachine::egaInformation() {
  // A VGA answers the EGA call too (colour, 256 K); a monochrome text adapter leaves BL alone.
  if (colour_) return {0, kVgaMemoryStep};
  return {};
}

uint8_t HostMachine::displayCombinationAnswer() {
  return colour_ ? kDisplayCombinationSupported : 0;
}

MouseAnswer HostMachine::mouseReset() {
  const int buttons = mouseButtons();
  if (buttons <= 0) return {};
  return {0xFFFF, uint16_t(buttons)};
}

std::array<uint8_t, 8> HostMachine::romDateBytes() {
  return facts_.romDate();
}

uint8_t HostMachine::modelByte() {
  return kModelAt;
}

int HostMachine::mouseButtons() {
  if (!mouseButtons_) mouseButtons_ = facts_.mouseButtons();
  return *mouseButtons_;
}

}  // namespace spt::host
