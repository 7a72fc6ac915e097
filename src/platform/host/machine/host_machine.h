// The Linux host as the machine below the program: DOS's answers from the host's drives and
// clock, the BIOS's and the processor's from /sys, /proc, /dev and a timed workload, the display
// adapter from the terminal's colour capability. Shows nothing; never waits on a file system.
#pragma once

#include <optional>
#include <string>

#include "platform/host/drives/dos_drives.h"
#include "platform/host/machine/probes.h"
#include "platform/machine.h"

namespace spt::host {

struct HostMachineOptions {
  /// The terminal's colour capability, as the terminal layer found it: a colour terminal is a
  /// VGA, a monochrome one an adapter in video mode 7.
  bool colour = false;
  /// Prefix of /sys, /proc and /dev for the probes ("" for the real ones).
  std::string factsRoot;
};

class HostMachine : public Machine {
 public:
  static constexpr uint8_t kModelAt = 0xFC;  ///< "PC/AT": every PC of today is AT-compatible
  static constexpr uint8_t kDosMajor = 5;
  static constexpr uint8_t kDosMinor = 0;

  explicit HostMachine(DosDrives& drives, HostMachineOptions options = {});

  int currentDrive() override;
  std::optional<SpaceAnswer> diskFree(int drive) override;
  DosAnswer<std::string> volumeLabel(int drive) override;
  std::optional<std::string> currentDirectory(int drive) override;
  void expectDrives(const std::vector<int>& drives, size_t certain) override;
  DosVersionAnswer dosVersion() override;
  uint8_t verifyFlag() override;
  LocalDate today() override;

  int cpuClass() override;
  uint16_t speedLoopTicks(int cpuClass) override;
  std::optional<int> processorClockMHz() override;
  uint16_t memorySizeK() override;
  uint16_t equipmentWord() override;
  uint8_t videoMode() override;
  EgaAnswer egaInformation() override;
  uint8_t displayCombinationAnswer() override;
  MouseAnswer mouseReset() override;
  std::array<uint8_t, 8> romDateBytes() override;
  uint8_t modelByte() override;

 private:
  int mouseButtons();

  DosDrives& drives_;
  HostFacts facts_;
  bool colour_;
  std::optional<uint16_t> equipment_;  // worked out once: the probes behind it read many files
  std::optional<int> mouseButtons_;    // read once for the equipment word and the mouse reset
};

}  // namespace spt::host
