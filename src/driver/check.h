// spt --check, a monitoring plugin's answer: from the drives asked and the limits to the one line
// and the status, in the Monitoring Plugins' form. Pure: the caller asks the drives and prints.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "driver/drive_listing.h"

namespace spt::check {

/// The plugin statuses.
enum Status : int { kOk = 0, kWarning = 1, kCritical = 2, kUnknown = 3 };

/// A limit on a drive's free space (free to an ordinary user): a share of used + free, or an
/// amount of bytes. It is crossed when free is below it.
struct Limit {
  enum class Kind { kShare, kBytes };
  Kind kind = Kind::kShare;
  /// kShare: the per cent as numerator / denominator (7.5% is 75 / 10); kBytes: the bytes over 1.
  uint64_t numerator = 0;
  uint64_t denominator = 1;
  /// As it is said back: "10%", "5G".
  std::string text;

  /// The free bytes below which a drive of used + free = whole bytes crosses the limit.
  uint64_t threshold(uint64_t whole) const;
};

/// A LIMIT as typed: a share ("10%", "2.5%", 0 to 100) or an amount ("123456" bytes; "5G", "500M",
/// "2T": K, M, G, T, P, E as powers of 1024, also written KiB, MiB...; KB, MB, GB... powers of
/// 1000; k for K). The limit, or the reason it is none.
struct ParsedLimit {
  std::optional<Limit> limit;
  std::string error;
};
ParsedLimit parseLimit(std::string_view text);

struct Limits {
  Limit warning{Limit::Kind::kShare, 10, 1, "10%"};
  Limit critical{Limit::Kind::kShare, 5, 1, "5%"};
};

/// The seconds a whole check may take, 1 to this many; the default.
inline constexpr int kLongestTimeout = 86'400;
inline constexpr int kDefaultTimeout = 10;

/// How long the drive questions of a check with this timeout may take, from its start: a tenth
/// of the timeout less (at most 250 ms), so that the line is written and the helpers that were
/// let go of are collected within the timeout.
std::chrono::milliseconds questionTime(std::chrono::seconds timeout);

/// Whether a check named no drive looks at this one: a lettered drive, unless it answered as a
/// read-only file system or one of size 0 (an image is full by nature).
bool checkedByDefault(const ListedDrive& drive);

struct Result {
  Status status = kUnknown;
  std::string line;  ///< without its line end
};

/// The check of the drives, each at least once asked: the worst status of any, and the line:
/// "SPT DISK STATUS - what crossed a limit (or the drive with the least free) | performance
/// data", every drive in the performance data. Nothing to check is UNKNOWN.
Result checkDrives(const std::vector<ListedDrive>& drives, const Limits& limits);

/// The line of a check that could not be made.
std::string unknownLine(std::string_view why);

/// A name as the line holds it: escaped as on standard error (controls as \xNN, "\" as "\\"),
/// and "|", which would end the text and start the performance data, as \x7C.
std::string lineName(std::string_view name);

}  // namespace spt::check
