// The drives the listing's tests share: a simulated PC of four drives, and a host drive as the
// catalog describes it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "driver/listing_selection.h"
#include "platform/run_time_error.h"
#include "platform/sim/profile.h"

namespace spt {

// C: ready with a label of eleven characters, D: not ready, E: 0 bytes in all, F: none.
inline sim::Profile fourDrives() {
  sim::Profile profile;
  profile.drives[2] = sim::SimDrive{"SYSTEMDI.SKX", {10'405, 16'000, 512, 4}, "UTIL", 0};
  profile.drives[3] = sim::SimDrive{std::nullopt, {}, "", errc::kNotReady};
  profile.drives[4] = sim::SimDrive{std::nullopt, {0, 0, 512, 4}, "", 0};
  return profile;
}

// A drive of the host as the catalog describes it, ready with these figures.
inline ListedDrive hostDrive(char letter, std::string dir, std::string type, uint64_t device,
                             uint64_t total, uint64_t free,
                             std::optional<uint64_t> files = std::nullopt,
                             std::optional<uint64_t> freeFiles = std::nullopt) {
  ListedDrive d;
  d.drive = {letter, std::move(dir), std::move(type)};
  d.drive.device = device;
  d.drive.source = "/dev/x" + std::to_string(device);
  d.figures.state = CatalogFigures::State::kReady;
  d.figures.totalBytes = total;
  d.figures.freeBytes = free;
  d.figures.rootFreeBytes = free;
  d.figures.files = files;
  d.figures.freeFiles = freeFiles;
  return d;
}

}  // namespace spt
