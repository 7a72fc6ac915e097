// Run-time errors: the message is only for reports on standard error; the screen shows codes.
#include "platform/run_time_error.h"

#include <string>

namespace spt {

RunTimeError::RunTimeError(int16_t code)
    : std::runtime_error("run-time error " + std::to_string(code)), errorCode(code) {}

}  // namespace spt
