// Everything below the seam, bundled for the driver: the machine, its devices, its video memory,
// files and environment. Built by the entry point (host or simulated PC) or by a test.
#pragma once

#include "platform/devices.h"
#include "platform/files.h"
#include "platform/machine.h"
#include "platform/video_memory.h"

namespace spt {

struct Platform {
  Machine& machine;
  TickSource& ticks;
  Keyboard& keyboard;
  Bell& bell;
  VideoMemory& video;
  FileSystem& files;
  Environment& environment;
  Display& display;
};

}  // namespace spt
