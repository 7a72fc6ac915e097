// The run's steps under the trap: which steps run, in which order, after an error in each of
// them, and that an error inside the trap stops the steps.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "platform/run_time_error.h"
#include "platform/sim/test_doubles.h"
#include "report/error_trap.h"

namespace spt {
namespace {

struct Failing {
  RunStep step;  // raises the first time it runs
  int16_t code;
};

struct Case {
  const char* name;
  Failing failing;
  bool driveFromCurrent;
  std::vector<RunStep> ran;  // every step entered, the failing one included
};

TEST(RunSteps, WhereEachErrorResumes) {
  using S = RunStep;
  const Case cases[] = {
      {"no error", {S::kExit, 0}, false, {S::kStartUp, S::kWalk, S::kScaleStep, S::kBanner}},
      {"not ready in the walk",
       {S::kWalk, errc::kNotReady},
       false,
       {S::kStartUp, S::kWalk, S::kNextDriveStep, S::kScaleStep, S::kBanner}},
      {"not ready in the walk of the current drive",
       {S::kWalk, errc::kNotReady},
       true,
       {S::kStartUp, S::kWalk, S::kScaleStep, S::kBanner}},
      {"not ready at start-up",
       {S::kStartUp, errc::kNotReady},
       false,
       {S::kStartUp, S::kNextDriveStep, S::kScaleStep, S::kBanner}},
      {"code 5 at start-up skips the walk",
       {S::kStartUp, errc::kInvalidArgument},
       false,
       {S::kStartUp, S::kScaleStep, S::kBanner}},
      {"a failing scale row is not written again",
       {S::kScaleStep, errc::kInvalidArgument},
       false,
       {S::kStartUp, S::kWalk, S::kScaleStep, S::kBanner}},
      {"a failing banner ends the steps",
       {S::kBanner, errc::kNotReady},
       false,
       {S::kStartUp, S::kWalk, S::kScaleStep, S::kBanner}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VideoMemory video;
    sim::ScriptedKeyboard keyboard;
    sim::CountingBell bell;
    TextConsole console{video, keyboard, bell, false};
    Settings settings;
    settings.alertColor = 31;
    ProgramState state;
    state.barRow = 15;
    state.tableRow = 6;
    state.drive = "C:";
    state.driveFromCurrent = c.driveFromCurrent;

    std::vector<RunStep> ran;
    bool raised = false;
    const TrappedRun run = runUnderTrap(
        RunStep::kStartUp,
        [&](RunStep step) {
          ran.push_back(step);
          if (step == c.failing.step && !raised) {
            raised = true;
            throw RunTimeError(c.failing.code);
          }
        },
        state, settings, console);
    EXPECT_EQ(ran, c.ran);
    EXPECT_FALSE(run.failure);
    EXPECT_EQ(run.trappedCodes,
              raised ? std::vector<int16_t>{c.failing.code} : std::vector<int16_t>{});
  }
}

TEST(RunSteps, AnErrorInsideTheTrapStopsThem) {
  VideoMemory video;
  sim::ScriptedKeyboard keyboard;
  sim::CountingBell bell;
  TextConsole console{video, keyboard, bell, false};
  Settings settings;
  settings.alertColor = 45;  // no console colour: the trap's own colour change fails
  ProgramState state;
  std::vector<RunStep> ran;
  const TrappedRun run = runUnderTrap(
      RunStep::kStartUp,
      [&](RunStep step) {
        ran.push_back(step);
        if (step == RunStep::kWalk) throw RunTimeError(errc::kNotReady);
      },
      state, settings, console);
  EXPECT_EQ(ran, (std::vector<RunStep>{RunStep::kStartUp, RunStep::kWalk}));
  ASSERT_TRUE(run.failure);
  EXPECT_EQ(run.failure->errorCode, errc::kInvalidArgument);
  EXPECT_EQ(run.failure->trappedCode, errc::kNotReady);
  EXPECT_EQ(run.trappedCodes, std::vector<int16_t>{errc::kNotReady});
}

}  // namespace
}  // namespace spt
