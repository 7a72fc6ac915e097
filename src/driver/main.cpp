// Entry point: reads the arguments, builds the platform (the Linux host, or a simulated PC that
// SPACETAB_MACHINE describes, under the host's terminal, clock, files and environment) and runs
// the program once. The only place above the platform that prints or reads the environment.
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "driver/command_line.h"
#include "driver/program.h"
#include "driver/texts.h"
#include "platform/host/host_files.h"
#include "platform/host/host_machine.h"
#include "platform/host/host_ticks.h"
#include "platform/host/signals.h"
#include "platform/host/terminal.h"
#include "platform/sim/profile_file.h"
#include "platform/sim/sim_machine.h"

namespace {

void printLine(std::FILE* stream, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fputc('\n', stream);
}

int run(const spt::CommandLine& line) {
  using namespace spt;
  // Before any other thread: every thread started later leaves the signals to this one.
  host::SignalThread signals;

  std::optional<sim::Profile> profile;
  if (const char* machineFile = std::getenv("SPACETAB_MACHINE"); machineFile && *machineFile) {
    sim::ParsedProfile parsed = sim::loadProfile(machineFile);
    if (!parsed) {
      printLine(stderr, parsed.error);
      return sim::kBadProfileStatus;
    }
    profile = std::move(parsed.profile);
  }

  host::HostDrives drives(host::HostDriveOptions::fromEnvironment());
  // Said before the terminal takes the screen, so that they stay readable.
  for (const std::string& message : drives.messages())
    printLine(stderr, message);
  std::fflush(stderr);

  VideoMemory video;
  host::HostTerminal terminal(video, host::HostTerminal::fromEnvironment());
  signals.attach(&terminal);

  host::HostTicks::Options tickOptions;
  if (profile) tickOptions.startTick = profile->startTick;
  host::HostTicks ticks(tickOptions);
  ticks.setBeforeWaiting([&terminal] { terminal.showNow(); });

  std::unique_ptr<Machine> machine;
  if (profile) {
    machine = std::make_unique<sim::SimMachine>(std::move(*profile));
  } else {
    host::HostMachineOptions machineOptions;
    machineOptions.colour = terminal.colour();
    machine = std::make_unique<host::HostMachine>(drives, machineOptions);
  }
  host::HostFileSystem files(drives);
  host::HostEnvironment environment;

  Platform platform{*machine, ticks, terminal, terminal, video, files, environment, terminal};
  const RunResult result = runProgram(platform, line.tail);
  signals.attach(nullptr);
  if (!result.fatalReport.empty()) printLine(stderr, result.fatalReport);
  return result.exitStatus;
}

}  // namespace

int main(int argc, char** argv) {
  spt::host::openMissingStandardDescriptors();
  // One heap for all threads: the display and timer threads allocate little, and a heap of their
  // own would cost each a 64 M mapping and its first page faults.
  mallopt(M_ARENA_MAX, 1);
  const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  const spt::CommandLine line = spt::parseArguments(arguments);
  if (line.showVersion) {
    const std::string text =
        std::string(spt::texts::kTitle) + " " + std::string(spt::texts::kVersion);
    printLine(stdout, text);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  try {
    return run(line);
  } catch (const std::exception& error) {
    printLine(stderr, std::string("spt: ") + error.what());
    return spt::kTrapFailureStatus;
  }
}
