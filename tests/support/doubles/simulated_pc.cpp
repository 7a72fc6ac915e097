// Building a simulated PC from a profile or its text.
#include "support/doubles/simulated_pc.h"

#include <stdexcept>

namespace spt::sim {
namespace {

Profile parsedOrThrow(std::string_view text) {
  ParsedProfile parsed = parseProfile(text, "profile");
  if (!parsed) throw std::invalid_argument(parsed.error);
  return std::move(*parsed.profile);
}

}  // namespace

SimulatedPc::SimulatedPc(Profile profile)
    : machine(std::move(profile)), ticks(machine.startTick()) {}

SimulatedPc::SimulatedPc(std::string_view profileText) : SimulatedPc(parsedOrThrow(profileText)) {}

}  // namespace spt::sim
