// The tick source of a run that nobody watches (standard output no terminal, or TERM=dumb): the
// same steps at once. Every pause and tick wait returns at once and no tick handler runs; with
// NoKeyboard beside it the help screen goes on and a prompt ends as with Enter, whatever standard
// input is.
#pragma once

#include "platform/devices.h"

namespace spt::host {

class UnwatchedTicks : public TickSource {
 public:
  explicit UnwatchedTicks(TickSource& clock) : clock_(clock) {}
  uint32_t ticksSinceMidnight() override { return clock_.ticksSinceMidnight(); }
  void waitForNextTick() override {}
  void waitForTicks(uint32_t) override {}
  /// Nobody sees what a handler would draw (the clock's last reading is blanked before the
  /// screen is kept), so none runs, and no timer thread is started for it.
  void setTickHandler(TickHandler) override {}
  void pause(std::chrono::microseconds) override {}

 private:
  TickSource& clock_;
};

}  // namespace spt::host
