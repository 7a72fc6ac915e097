// A text console for tests: on a video memory of its own with a scripted keyboard and a counting
// bell, or on a simulated PC's devices. Header only and without GoogleTest: the fuzzers use it.
#pragma once

#include "console/text_console.h"
#include "platform/video_memory.h"
#include "support/doubles/simulated_pc.h"
#include "support/doubles/test_doubles.h"

namespace spt::test {

/// The console and the devices it works on. A fixture derives from it beside ::testing::Test, so
/// that its tests say video, keyboard, bell and console. Never copied: the console refers to the
/// others.
struct ConsoleRig {
  explicit ConsoleRig(bool monochrome = false) : console(video, keyboard, bell, monochrome) {}
  ConsoleRig(const ConsoleRig&) = delete;
  ConsoleRig& operator=(const ConsoleRig&) = delete;

  VideoMemory video;
  sim::ScriptedKeyboard keyboard;
  sim::CountingBell bell;
  TextConsole console;
};

/// A console on the simulated PC's video memory, keyboard and bell.
inline TextConsole consoleOn(sim::SimulatedPc& pc, bool monochrome = false) {
  return TextConsole(pc.video, pc.keyboard, pc.bell, monochrome);
}

}  // namespace spt::test
