// The host facts behind the BIOS probes: diskette drives, ports, memory, mouse and ROM date read
// from /sys, /proc and /dev, and the timed speed workload. Each fact has a missing-fact value;
// nothing here fails or blocks (only kernel-made files are read).
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace spt::host {

class HostFacts {
 public:
  /// root: prefix of /sys, /proc and /dev ("" for the real ones; a fixture tree in tests).
  explicit HostFacts(std::string root = "") : root_(std::move(root)) {}

  /// /sys/block/fd*: 0..4.
  int disketteDrives() const;
  /// /sys/class/tty/ttyS* with a UART behind it (type not 0): 0..7.
  int serialPorts() const;
  /// /sys/class/parport, else /dev/parport*, else /dev/lp*: 0..3.
  int parallelPorts() const;
  /// A joystick: /dev/input/js*.
  bool gamePort() const;
  /// Conventional memory as interrupt 12h counts it: the RAM region at address 0 in
  /// /sys/firmware/memmap, in K, at most 640; 640 when the firmware map is not there.
  uint16_t conventionalMemoryK() const;
  /// Buttons of the first mouse in /proc/bus/input/devices; 0 without one.
  int mouseButtons() const;
  /// The ROM date bytes from /sys/class/dmi/id/bios_date.
  std::array<uint8_t, 8> romDate() const;
  /// The processor's clock in MHz: cpufreq's cpuinfo_max_freq of cpu0, else the first "cpu MHz"
  /// of /proc/cpuinfo; nullopt when neither names one.
  std::optional<int> processorClockMHz() const;

 private:
  std::string path(std::string_view absolute) const { return root_ + std::string(absolute); }
  std::string root_;
};

/// DMI's "mm/dd/yyyy" (or "mm/dd/yy") as the ROM's 8 bytes "mm/dd/yy"; anything else gives 8
/// zero bytes, a ROM without a date.
std::array<uint8_t, 8> romDateFromDmi(std::string_view biosDate);

/// cpufreq's cpuinfo_max_freq (kHz) in MHz, rounded; nullopt unless it is a positive number.
std::optional<int> clockMHzFromCpufreq(std::string_view text);
/// The first "cpu MHz" line of /proc/cpuinfo, rounded; nullopt without one.
std::optional<int> clockMHzFromCpuinfo(std::string_view text);

/// Buttons of the first mouse in the text of /proc/bus/input/devices: a device with BTN_LEFT and
/// pointer axes (or a mouse handler); its buttons are BTN_LEFT .. BTN_TASK. wordBits: the
/// kernel's long, the unit of the bitmaps.
int mouseButtonsFromInputDevices(std::string_view devices, int wordBits = int(sizeof(long) * 8));

/// Runs the speed test's loop for real: 65,536 passes of stepsPerPass AAM-like steps (an 8-bit
/// divide by 10), timed by the steady clock.
std::chrono::nanoseconds timeSpeedWorkload(int stepsPerPass);

/// A duration in whole PC ticks as the loop's reading would give them: rounded, at least 1 (the
/// loop ran), at most 65,535.
uint16_t ticksFromDuration(std::chrono::nanoseconds duration);

}  // namespace spt::host
