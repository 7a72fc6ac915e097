// The simulated PC: a Machine that answers every DOS service and BIOS probe from a Profile, and
// keeps a log of the calls so tests can tell which probes ran. No I/O; one flow only.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/machine.h"
#include "platform/sim/profile.h"

namespace spt::sim {

class SimMachine : public Machine {
 public:
  explicit SimMachine(Profile profile = {}) : profile_(std::move(profile)) {}

  /// The answers; a test may change them between calls.
  Profile& profile() { return profile_; }
  const Profile& profile() const { return profile_; }
  /// Where a tick source of this PC starts: ticks since midnight at the profile's time.
  uint32_t startTick() const { return profile_.startTick; }

  /// Every call in order, as "method" or "method X" with the drive letter or the class
  /// ("diskFree C", "speedLoopTicks 3", "mouseReset").
  const std::vector<std::string>& callLog() const { return calls_; }
  /// Calls of one method ("diskFree"), whatever their argument.
  int callCount(std::string_view method) const;
  void clearCallLog() { calls_.clear(); }

  int currentDrive() override;
  std::optional<SpaceAnswer> diskFree(int drive) override;
  DosAnswer<std::string> volumeLabel(int drive) override;
  std::optional<std::string> currentDirectory(int drive) override;
  DosVersionAnswer dosVersion() override;
  uint8_t verifyFlag() override;
  LocalDate today() override;

  int cpuClass() override;
  uint16_t speedLoopTicks(int cpuClass) override;
  uint16_t memorySizeK() override;
  uint16_t equipmentWord() override;
  uint8_t videoMode() override;
  EgaAnswer egaInformation() override;
  uint8_t displayCombinationAnswer() override;
  MouseAnswer mouseReset() override;
  std::array<uint8_t, 8> romDateBytes() override;
  uint8_t modelByte() override;

 private:
  void log(std::string_view method) { calls_.emplace_back(method); }
  void logDrive(std::string_view method, int drive);
  // The drive behind a number, raising its error when it does not answer; nullptr for none.
  const SimDrive* access(int drive) const;

  Profile profile_;
  std::vector<std::string> calls_;
};

}  // namespace spt::sim
