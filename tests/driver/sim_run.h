// A whole run on a simulated PC for the driver's tests: the PC from profile text, optional
// control file and SPACETAB value, and the run's result. Runs instantly: the ticks are manual.
#pragma once

#include <string>
#include <string_view>

#include "driver/program.h"
#include "support/doubles/simulated_pc.h"

namespace spt::test {

struct SimRun {
  explicit SimRun(std::string_view profile = "") : pc(profile) {}

  /// A control file in the current directory.
  SimRun& controlFile(std::string text) {
    pc.files.add("SPACETAB.CTL", std::move(text));
    return *this;
  }

  RunResult& run(std::string_view tail = "") {
    Platform platform = pc.platform();
    result = runProgram(platform, tail);
    return result;
  }

  sim::SimulatedPc pc;
  RunResult result;
};

}  // namespace spt::test
