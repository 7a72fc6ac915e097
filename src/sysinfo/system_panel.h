// The "Miscellaneous" window: machine facts from the DOS services and the BIOS probes, drawn once
// in the probes' fixed order. Reads results and formats them; no I/O of its own.
#pragma once

#include "config/settings.h"
#include "console/text_console.h"
#include "platform/bios_probes.h"
#include "platform/dos_services.h"
#include "platform/video_memory.h"

namespace spt {

/// Draws the framed panel (interior rows 7-12, columns 54-79) and fills it.
void drawSystemPanel(TextConsole& console, VideoMemory& video, DosServices& dos, BiosProbes& bios,
                     const Settings& settings);

}  // namespace spt
