// The simulated PC's profile: the raw answers its DOS, BIOS and processor give, and the parser of
// the profile file that describes them. Pure: text in, a profile or one message out; no I/O.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/machine.h"

namespace spt::sim {

/// One drive of the simulated PC, as DOS answers for it.
struct SimDrive {
  /// find-first's form of the label: up to 8 characters, or 8, "." and up to 3 more; nullopt when
  /// the drive has no label.
  std::optional<std::string> label;
  DriveSpace space{10'405, 16'000, 512, 4};
  /// Function 47h's answer: no drive, no leading "\"; "" at the root.
  std::string directory;
  /// 0 for a drive that answers; otherwise every access raises RunTimeError(error) (71 not ready).
  int16_t error = 0;
};

/// Everything the simulated PC reports. The defaults are a plain PC/AT with an EGA and one drive C.
struct Profile {
  uint8_t model = 0xFC;
  /// The 8 ROM bytes at F000:FFF5; without a "/" at the third and sixth: a ROM without a date.
  std::array<uint8_t, 8> romDate = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  int cpuClass = 3;
  uint16_t speedTicks = 25;
  uint16_t memoryK = 640;
  uint16_t equipment = 0x4241;
  uint8_t videoMode = 3;  ///< 3 colour text, 7 monochrome text
  EgaAnswer ega{0, 3};
  uint8_t displayCombination = 0;  ///< 1Ah when a VGA answers
  MouseAnswer mouse{0, 0};
  DosVersionAnswer dos{3, 30};
  uint8_t verify = 0;
  LocalDate date{1989, 3, 7, 2};
  /// Ticks since midnight at start: 13:00:56 at the PC's rate of 1,193,180 / 65,536 per second.
  uint32_t startTick = 853'054;
  int currentDrive = 3;  ///< 1 = A:
  std::array<std::optional<SimDrive>, 26> drives = {std::nullopt, std::nullopt, SimDrive{}};

  /// The drive with this number (1 = A:), or nullptr.
  const SimDrive* drive(int number) const {
    return number >= 1 && number <= 26 && drives[size_t(number - 1)] ? &*drives[size_t(number - 1)]
                                                                     : nullptr;
  }
  SimDrive* drive(int number) {
    return const_cast<SimDrive*>(static_cast<const Profile&>(*this).drive(number));
  }
};

/// A parsed profile, or the one message that says what is wrong ("FILE:LINE: ...").
struct ParsedProfile {
  std::optional<Profile> profile;
  std::string error;
  explicit operator bool() const { return profile.has_value(); }
};

/// Reads a profile file's text (any bytes). fileName only names the file in the message.
ParsedProfile parseProfile(std::string_view text, std::string_view fileName);

/// The tick count at which the on-screen clock first shows this time of day.
uint32_t ticksAt(int hours, int minutes, int seconds);

}  // namespace spt::sim
