// The simulated PC's answers: straight from the profile, with the drive's state raised as the
// DOS error it stands for.
#include "platform/sim/sim_machine.h"

#include "platform/drive_letters.h"
#include "platform/run_time_error.h"

namespace spt::sim {

int SimMachine::callCount(std::string_view method) const {
  int n = 0;
  for (const std::string& call : calls_) {
    if (std::string_view(call).substr(0, call.find(' ')) == method) ++n;
  }
  return n;
}

void SimMachine::logDrive(std::string_view method, int drive) {
  std::string call(method);
  call += ' ';
  if (drive >= 1 && drive <= 26) {
    call += driveLetter(drive);
  } else {
    call += std::to_string(drive);
  }
  calls_.push_back(std::move(call));
}

const SimDrive* SimMachine::access(int drive) const {
  const SimDrive* d = profile_.drive(drive);
  if (d != nullptr && d->error != 0) throw RunTimeError(d->error);
  return d;
}

int SimMachine::currentDrive() {
  log("currentDrive");
  return profile_.currentDrive;
}

std::optional<SpaceAnswer> SimMachine::diskFree(int drive) {
  logDrive("diskFree", drive);
  const SimDrive* d = access(drive);
  if (d == nullptr) return std::nullopt;
  return d->space;
}

DosAnswer<std::string> SimMachine::volumeLabel(int drive) {
  logDrive("volumeLabel", drive);
  const SimDrive* d = access(drive);
  if (d == nullptr) return Failed{dos_error::kPathNotFound};
  if (!d->label) return Failed{dos_error::kNoMoreFiles};
  return *d->label;
}

std::optional<std::string> SimMachine::currentDirectory(int drive) {
  logDrive("currentDirectory", drive);
  const SimDrive* d = access(drive);
  if (d == nullptr) return std::nullopt;
  return d->directory;
}

DosVersionAnswer SimMachine::dosVersion() {
  log("dosVersion");
  return profile_.dos;
}

uint8_t SimMachine::verifyFlag() {
  log("verifyFlag");
  return profile_.verify;
}

LocalDate SimMachine::today() {
  log("today");
  return profile_.date;
}

int SimMachine::cpuClass() {
  log("cpuClass");
  return profile_.cpuClass;
}

uint16_t SimMachine::speedLoopTicks(int cpuClass) {
  calls_.push_back("speedLoopTicks " + std::to_string(cpuClass));
  return profile_.speedTicks;
}

uint16_t SimMachine::memorySizeK() {
  log("memorySizeK");
  return profile_.memoryK;
}

uint16_t SimMachine::equipmentWord() {
  log("equipmentWord");
  return profile_.equipment;
}

uint8_t SimMachine::videoMode() {
  log("videoMode");
  return profile_.videoMode;
}

EgaAnswer SimMachine::egaInformation() {
  log("egaInformation");
  return profile_.ega;
}

uint8_t SimMachine::displayCombinationAnswer() {
  log("displayCombinationAnswer");
  return profile_.displayCombination;
}

MouseAnswer SimMachine::mouseReset() {
  log("mouseReset");
  return profile_.mouse;
}

std::array<uint8_t, 8> SimMachine::romDateBytes() {
  log("romDateBytes");
  return profile_.romDate;
}

uint8_t SimMachine::modelByte() {
  log("modelByte");
  return profile_.model;
}

}  // namespace spt::sim
