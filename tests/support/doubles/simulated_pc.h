// A whole simulated PC for tests: the machine from a profile, ticks that start at its time of day
// and move only on demand, and the hand-driven devices, handed out together as a Platform.
#pragma once

#include <string_view>

#include "platform/platform.h"
#include "platform/sim/profile.h"
#include "platform/sim/sim_machine.h"
#include "platform/video_memory.h"
#include "support/doubles/test_doubles.h"

namespace spt::sim {

class SimulatedPc {
 public:
  /// The default PC: a PC/AT with an EGA and one drive C.
  SimulatedPc() : SimulatedPc(Profile{}) {}
  explicit SimulatedPc(Profile profile);
  /// A PC from profile text; a faulty text throws std::invalid_argument with the parser's message.
  explicit SimulatedPc(std::string_view profileText);
  SimulatedPc(const SimulatedPc&) = delete;
  SimulatedPc& operator=(const SimulatedPc&) = delete;

  Platform platform() {
    return {machine, ticks, keyboard, bell, video, files, environment, display};
  }

  SimMachine machine;
  ManualTicks ticks;
  ScriptedKeyboard keyboard;
  CountingBell bell;
  VideoMemory video;
  MemoryFiles files;
  MapEnvironment environment;
  NullDisplay display;
};

}  // namespace spt::sim
