// The panel's facts for readers other than the screen (--json): the panel's own pass, with the
// speed test and the mouse probe run, through a console whose screen nobody sees.
#include "sysinfo/panel_facts.h"

#include "config/settings.h"
#include "console/text_console.h"
#include "platform/bios_probes.h"
#include "platform/dos_services.h"
#include "platform/video_memory.h"
#include "sysinfo/system_panel.h"

namespace spt {

SystemFacts panelFacts(Machine& machine, TickSource& ticks, FileSystem& files) {
  VideoMemory unseen;
  NoKeyboard keyboard;
  NoBell bell;
  TextConsole console(unseen, keyboard, bell, machine.videoMode() == 7);
  DosServices dos(machine, ticks, files);
  BiosProbes bios(machine);
  Settings settings;
  // Moved in rather than assigned from the literal: GCC 12 at -O3 warns falsely (-Wrestrict) on
  // that.
  settings.speedProbe = std::string("Y");
  settings.mouseProbe = std::string("Y");
  applyDefaults(settings);
  console.SETCOLORS(settings.textColor, settings.backgroundColor);
  return drawSystemPanel(console, unseen, dos, bios, settings);
}

}  // namespace spt
