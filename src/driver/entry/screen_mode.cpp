// The screen: the DOS program run on the host's terminal, clock and keyboard, with the host's
// machine or the simulated PC.
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "driver/entry/chosen_drive.h"
#include "driver/entry/modes.h"
#include "driver/entry/streams.h"
#include "driver/program.h"
#include "platform/host/machine/host_files.h"
#include "platform/host/machine/host_machine.h"
#include "platform/host/shared/messages.h"
#include "platform/host/terminal/host_ticks.h"
#include "platform/host/terminal/signals.h"
#include "platform/host/terminal/terminal.h"
#include "platform/host/terminal/unwatched.h"
#include "platform/sim/sim_machine.h"

namespace spt::entry {
namespace {

// The screen: the only mode that takes a terminal, so the only one with the signal thread, the
// display and the timer, and only when it does take one. A run that draws on no terminal and
// changes no mode (a listing, a check, the screen's text into a pipe) needs none of them: a
// signal ends it by its default action, with nothing to give back.
int showScreen(const std::string& tail, host::HostDrives& drives,
               std::optional<sim::Profile> profile) {
  const host::HostTerminal::Options terminalOptions = host::HostTerminal::fromEnvironment();
  // Before any other thread: every thread started later leaves the signals to this one.
  std::optional<host::SignalThread> signals;
  if (terminalOptions.touchesATerminal()) signals.emplace();

  VideoMemory video;
  host::HostTerminal::Options attached = terminalOptions;
  if (signals) attached.signals = &*signals;  // before the terminal changes a mode
  host::HostTerminal terminal(video, attached);

  host::HostTicks::Options tickOptions;
  if (profile) tickOptions.startTick = profile->startTick;
  host::HostTicks clock(tickOptions);
  // What the main flow wrote is drawn before it waits, not at the next frame time.
  clock.setBeforeWaiting([&terminal] { terminal.showNow(); });
  // Nobody watches a screen that is not drawn live: no pause takes time, no key is read.
  const bool watched = terminalOptions.profile.terminal;
  host::UnwatchedTicks instantTicks(clock);
  NoKeyboard noKeys;
  TickSource& ticks = watched ? static_cast<TickSource&>(clock) : instantTicks;
  Keyboard& keyboard = watched ? terminal.keyboard() : static_cast<Keyboard&>(noKeys);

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

  Platform platform{*machine, ticks, keyboard, terminal, video, files, environment, terminal};
  const RunResult result = runProgram(platform, tail);
  if (signals) signals->attach(nullptr);
  sayDeferredMessages();
  if (!result.fatalReport.empty()) sayError(result.fatalReport);
  if (const std::string small = terminal.smallTerminalMessage(); !small.empty()) sayError(small);
  // The screen or its text could not be written (a full disk): no figure to trust.
  if (const int error = terminal.outputError()) {
    sayError(host::failureMessage("write error", error));
    return kWriteErrorStatus;
  }
  return result.exitStatus;
}

}  // namespace

int runScreen(const CommandLine& line, HostSetUp& host) {
  if (const std::optional<int> ended = setUpEnds(host)) return *ended;
  // A path argument stands for the drive of the file system that holds it.
  const Chosen chosen = chooseDrive(line, *host.drives, host.simulated());
  if (chosen.refusal) return badUsage(*chosen.refusal);
  return showScreen(chosen.tail, *host.drives, std::move(host.profile));
}

}  // namespace spt::entry
