// The machine's raw answers: what MS-DOS, the BIOS and the processor report, before the program's
// own conversions (those live once, in dos_services and bios_probes). Abstract: the Linux host and
// the simulated PC are the two machines. The program's most important page.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "platform/result.h"

namespace spt {

/// DOS's answer to the free-space call (function 36h): four counts, as a DOS machine (the
/// simulated PC) gives them. Wider than DOS's four 16-bit words, so that a profile may describe
/// a larger disk. sectorsPerCluster == kInvalidDrive is DISKFREE's report of a letter with no
/// drive behind it, as DOS gives it; a machine says "no drive" with nullopt instead.
struct DriveSpace {
  static constexpr int32_t kInvalidDrive = -1;
  uint64_t availableClusters = 0;  ///< free clusters
  uint64_t totalClusters = 0;
  uint32_t bytesPerSector = 0;
  int32_t sectorsPerCluster = 0;
  bool invalid() const { return sectorsPerCluster == kInvalidDrive; }
};

/// A file system's space in bytes, as today's systems count it (statfs): what the Linux host
/// answers, never split into DOS's counts, and what --list and --json show for either machine.
struct SpaceFigures {
  uint64_t clusterBytes = 0;  ///< the allocation unit
  uint64_t totalBytes = 0;
  uint64_t freeBytes = 0;      ///< free to an ordinary user (df's Avail)
  uint64_t rootFreeBytes = 0;  ///< free to root, reserved blocks included
  /// Inodes in all and free; nullopt where the file system counts none (btrfs reports 0 files,
  /// as does a DOS disk).
  std::optional<uint64_t> files{};
  std::optional<uint64_t> freeFiles{};

  /// count units of unit bytes; a product too large for 64 bits (no file system holds so much,
  /// a faulty one may say so) stays at the largest value.
  static constexpr uint64_t bytes(uint64_t count, uint64_t unit) noexcept {
    uint64_t product = 0;
    return __builtin_mul_overflow(count, unit, &product) ? UINT64_MAX : product;
  }
};

/// A machine's answer to the free-space question, whichever way it counts: DOS's counts
/// (DriveSpace), or bytes (SpaceFigures).
using SpaceAnswer = std::variant<DriveSpace, SpaceFigures>;

/// A DOS call's answer: its value, or the DOS error number the call gives back (in AX, with the
/// carry set). Not raised: what DOS would stop the program for is a RunTimeError.
template <typename T>
using DosAnswer = Result<T, int16_t>;

/// The error numbers DOS calls give back here.
namespace dos_error {
inline constexpr int16_t kPathNotFound = 3;  ///< the drive does not exist
inline constexpr int16_t kNoMoreFiles = 18;  ///< find-first found nothing: the drive has no label
}  // namespace dos_error

/// A label (code page 437, at most 11 characters) as find-first gives it: a dot after the
/// eighth character of a longer one. The one place the dot goes in; GETLABEL takes it out.
inline std::string findFirstName(std::string label) {
  constexpr size_t kNamePart = 8;
  if (label.size() > kNamePart) label.insert(kNamePart, 1, '.');
  return label;
}

struct DosVersionAnswer {
  uint8_t al = 0;  ///< major; 0 on DOS 1.x
  uint8_t ah = 0;  ///< minor, the raw byte (30 for DOS 3.3)
};

struct LocalDate {
  int year = 1980;
  int month = 1;    ///< 1..12
  int day = 1;      ///< 1..31
  int weekday = 2;  ///< 0 = Sunday .. 6 = Saturday
};

struct EgaAnswer {
  uint8_t bh = 0;     ///< 0 colour, 1 monochrome
  uint8_t bl = 0x10;  ///< 0..3 memory in 64 K steps; left at 10h without an EGA
};

struct MouseAnswer {
  uint16_t ax = 0;  ///< FFFFh with a driver, 0 without
  uint16_t bx = 0;  ///< buttons
};

class Machine {
 public:
  virtual ~Machine() = default;

  // --- MS-DOS. Drives are numbered 1 = A: .. 26 = Z:; DosServices never asks for 0 or 27..31.
  // The operations that touch a disk raise RunTimeError with the DOS error number (71 not ready,
  // 57 read error, 72, 68, 70, 25) when the drive does not answer properly.

  /// Function 19h: the current drive, 1 = A:.
  virtual int currentDrive() = 0;
  /// Function 36h: the drive's space, in DOS's counts or in bytes; nullopt when no drive has
  /// this number. Raises.
  virtual std::optional<SpaceAnswer> diskFree(int drive) = 0;
  /// Function 4Eh with attribute 08h on "d:\*.*": the label's name as find-first gives it (up
  /// to 8 characters, "." and up to 3 more); kNoMoreFiles without a label, kPathNotFound for no
  /// drive. Raises.
  virtual DosAnswer<std::string> volumeLabel(int drive) = 0;
  /// Function 47h: the drive's current directory without drive and leading "\" ("" at the
  /// root); nullopt for an invalid drive. Raises.
  virtual std::optional<std::string> currentDirectory(int drive) = 0;
  /// Not DOS: a hint before a walk over the drives, which changes no answer. drives (1 = A:)
  /// are those the walk is about to ask, label then free space, in its order; those from
  /// certain on only once the one before them does not answer. A machine whose drives may be
  /// slow to answer asks them ahead.
  virtual void expectDrives(const std::vector<int>& drives, size_t certain) {
    (void)drives;
    (void)certain;
  }
  /// Function 30h.
  virtual DosVersionAnswer dosVersion() = 0;
  /// Function 54h: 0 or 1.
  virtual uint8_t verifyFlag() = 0;
  /// Function 2Ah: today's local date.
  virtual LocalDate today() = 0;

  // --- BIOS and processor.

  /// The processor-behaviour tests: CpuClass 1 (8088/8086) .. 4 (80386 or later).
  virtual int cpuClass() = 0;
  /// Runs the timed workload of the speed test for a class of 1..4 and returns the elapsed ticks
  /// as the BIOS count's low word shows them (end - start, 16-bit).
  virtual uint16_t speedLoopTicks(int cpuClass) = 0;
  /// The processor's clock in MHz, where the machine can name it (the Linux host's kernel);
  /// nullopt where only the timed loop can tell, as on a PC of DOS's day.
  virtual std::optional<int> processorClockMHz() { return std::nullopt; }
  /// Interrupt 12h: conventional memory in K.
  virtual uint16_t memorySizeK() = 0;
  /// Interrupt 11h: the equipment word.
  virtual uint16_t equipmentWord() = 0;
  /// Interrupt 10h function 0Fh: the current video mode (7 = monochrome text).
  virtual uint8_t videoMode() = 0;
  /// Interrupt 10h AH = 12h, BL = 10h: the registers after the call.
  virtual EgaAnswer egaInformation() = 0;
  /// Interrupt 10h AX = 1A00h: AL after the call (1Ah when the function is supported).
  virtual uint8_t displayCombinationAnswer() = 0;
  /// Interrupt 33h AX = 0: the registers after the call.
  virtual MouseAnswer mouseReset() = 0;
  /// ROM bytes F000:FFF5 .. F000:FFFC.
  virtual std::array<uint8_t, 8> romDateBytes() = 0;
  /// ROM byte F000:FFFE.
  virtual uint8_t modelByte() = 0;
};

}  // namespace spt
