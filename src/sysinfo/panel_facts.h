// The "Miscellaneous" panel's facts for readers other than the screen: the panel's own pass, its
// drawing unseen. Reads the machine through the DOS services and the BIOS probes only.
#pragma once

#include "platform/devices.h"
#include "platform/files.h"
#include "platform/machine.h"
#include "sysinfo/system_panel.h"

namespace spt {

/// The panel's facts with the speed test and the mouse probe run, gathered by the panel's own
/// pass through a console whose screen nobody sees.
SystemFacts panelFacts(Machine& machine, TickSource& ticks, FileSystem& files);

}  // namespace spt
