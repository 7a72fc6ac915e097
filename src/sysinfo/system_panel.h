// The "Miscellaneous" window: machine facts from the DOS services and the BIOS probes, drawn once
// in the probes' fixed order, and handed back as data for readers other than the screen.
// Reads results and formats them; no I/O of its own.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/settings.h"
#include "console/text_console.h"
#include "platform/bios_probes.h"
#include "platform/dos_services.h"
#include "platform/video_memory.h"

namespace spt {

/// The panel's facts as the probes gave them.
struct SystemFacts {
  enum class Display { kVga, kEgaColour, kEgaMono, kColour, kMono };

  int modelByte = 0;                    ///< MODELBYTE, 0..255
  int cpuClass = 0;                     ///< CPUTYPE, 1..4
  std::optional<int> processorMHz;      ///< CPUSPEED; nullopt when the speed test did not run
  std::optional<std::string> biosDate;  ///< the ROM's "mm/dd/yy" (code page 437); nullopt: none
  std::optional<int> mouseButtons;      ///< MOUSERESET, 0 without a driver; nullopt: not probed
  int memoryK = 0;
  int gamePort = 0;  ///< 0 or 1
  int parallelPorts = 0;
  int serialPorts = 0;
  int dosMajor = 0;
  int dosMinor = 0;  ///< the raw minor byte: 30 for DOS 3.3
  Display display = Display::kMono;
  int egaMemoryK = 0;  ///< with an EGA (kEgaColour, kEgaMono); 0 otherwise
  bool verify = false;
  int diskettes = 0;

  friend bool operator==(const SystemFacts&, const SystemFacts&) = default;
};

/// Draws the framed panel (interior rows 7-12, columns 54-79) and fills it, each fact as soon as
/// its probe has answered; the facts gathered on the way.
SystemFacts drawSystemPanel(TextConsole& console, VideoMemory& video, DosServices& dos,
                            BiosProbes& bios, const Settings& settings);

/// One of the panel's texts as the screen shows it in its place, without the blanks around it,
/// in UTF-8; "" for a fact that was not probed (the mouse with the probe off).
struct PanelText {
  std::string_view name;  ///< machine, bios, mouse, memory, joystick, parallel, serial, dos,
                          ///< display, verify, floppies
  std::string text;
};

/// The panel's eleven texts, in that order, made from the facts.
std::vector<PanelText> panelTexts(const SystemFacts& facts);

/// The names the panel gives a model byte ("PC/AT") and a processor class ("80386"); nullopt
/// where it has none (the panel then shows the byte's number, or nothing).
std::optional<std::string_view> modelNameOf(int modelByte);
std::optional<std::string_view> processorNameOf(int cpuClass);

}  // namespace spt
