// The BIOS and hardware probes of the "Miscellaneous" panel, with the probes' own arithmetic
// (equipment-word fields, the EGA answer check, the ROM date check, the speed formula). Written
// once over Machine. None of them shows anything or fails.
#pragma once

#include <cstdint>
#include <string>

#include "platform/machine.h"

namespace spt {

/// Speed in MHz from the class and the ticks the loop took: ((constant div ticks) + 50) div 100
/// with the class's constant; 0 for a class outside 1..4, for 0 ticks or ticks >= constant.
/// Kept within 0..255: class 4 in exactly one tick (415) gives 255.
int16_t speedFromTicks(int16_t cpuClass, uint16_t ticks) noexcept;

class BiosProbes {
 public:
  explicit BiosProbes(Machine& machine);

  /// CpuClass 1..4.
  int16_t CPUTYPE();
  /// MHz for a class of 1..4, else 0. A machine that names its processor's clock (the Linux
  /// host) gives that, 1..9999, and no workload is run; any other runs the timed workload and
  /// gives 0..255 by the formula, 0 when not measured.
  int16_t CPUSPEED(int16_t cpuClass);
  /// Memory in K, parallel ports (bits 14-15), serial ports (bits 9-11), game port (bit 12).
  void EQUIPMENT(int16_t& memoryK, int16_t& parallel, int16_t& serial, int16_t& gamePort);
  /// Diskette drives 0..4: 0 when bit 0 is clear, else bits 6-7 plus 1.
  int16_t FLOPPIES();
  /// -1 colour, 0 monochrome (video mode 7).
  int16_t COLORMODE();
  /// kind 0 no EGA, 1 colour, 2 monochrome; memoryK 64 x (BL + 1) with an EGA, else 0.
  void EGAINFO(int16_t& kind, int16_t& memoryK);
  /// -1 when a VGA answers, else 0.
  int16_t VGAPRESENT();
  /// Mouse buttons; 0 without a mouse driver.
  int16_t MOUSERESET();
  /// The ROM date "mm/dd/yy", or "No Date "; text shorter than 8 characters is left unchanged.
  void BIOSDATE(std::string& text);
  /// The ROM model byte, 0..255.
  int16_t MODELBYTE();

 private:
  Machine& machine_;
};

}  // namespace spt
