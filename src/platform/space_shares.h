// The shares of a drive's space, made here once for every output: the bar chart's %Free, which
// --json gives as percent_free; df's Use%, which --list shows and --json gives as use_percent;
// and --check's free share, 100 minus that Use%. The inodes' shares likewise.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/machine.h"
#include "platform/wide.h"

namespace spt {

/// The bar chart's share free: free over total, and that times 100, in doubles as the walk
/// works them (free is what an ordinary user may take, total every block).
struct FreeShare {
  double fraction = 0;
  double percent = 0;
};
inline FreeShare freeShare(double freeBytes, double totalBytes) noexcept {
  const double fraction = freeBytes / totalBytes;
  return {fraction, fraction * 100.0};
}

/// Used space as df counts it: everything but what is free for root.
constexpr uint64_t usedBytes(const SpaceFigures& f) noexcept {
  return f.totalBytes > f.rootFreeBytes ? f.totalBytes - f.rootFreeBytes : 0;
}

/// df's Use%: used / (used + available) in whole per cent, rounded up; nullopt where the file
/// system counts no space (used and available both 0).
constexpr std::optional<uint64_t> dfUsePercent(const SpaceFigures& f) noexcept {
  const uint64_t used = usedBytes(f);
  const Wide whole = Wide(used) + f.freeBytes;
  if (whole == 0) return std::nullopt;
  return uint64_t((Wide(used) * 100 + whole - 1) / whole);
}

/// --check's free share: available / (used + available) in whole per cent, rounded down, so
/// that it is exactly 100 minus dfUsePercent, and a drive shown at 4% is below a limit of 5%.
constexpr std::optional<uint64_t> freePercent(const SpaceFigures& f) noexcept {
  const Wide whole = Wide(usedBytes(f)) + f.freeBytes;
  if (whole == 0) return std::nullopt;
  return uint64_t(Wide(f.freeBytes) * 100 / whole);
}

/// The inodes in use; nullopt where the file system counts none.
constexpr std::optional<uint64_t> usedInodes(const SpaceFigures& f) noexcept {
  if (!f.files || !f.freeFiles) return std::nullopt;
  return *f.files > *f.freeFiles ? *f.files - *f.freeFiles : 0;
}

/// df's IUse%: the inodes in use in whole per cent, rounded up; nullopt where none are counted.
constexpr std::optional<uint64_t> inodeUsePercent(const SpaceFigures& f) noexcept {
  const std::optional<uint64_t> used = usedInodes(f);
  if (!used || *f.files == 0) return std::nullopt;
  return uint64_t((Wide(*used) * 100 + *f.files - 1) / *f.files);
}

/// --check's free share of the inodes in whole per cent, rounded down; nullopt where none are
/// counted.
constexpr std::optional<uint64_t> inodeFreePercent(const SpaceFigures& f) noexcept {
  if (!f.files || !f.freeFiles || *f.files == 0) return std::nullopt;
  return uint64_t(Wide(*f.freeFiles) * 100 / *f.files);
}

}  // namespace spt
