// spt --check, a monitoring plugin's answer: from the drives asked and the limits to the one line
// and the status, in the Monitoring Plugins' form. Pure: the caller asks the drives and prints.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "driver/exit_status.h"
#include "driver/listing_selection.h"

namespace spt::check {

/// A limit on a drive's free space (free to an ordinary user): a share of used + free, or an
/// amount of bytes. It is crossed when free is below it; kNone never is (a line that gives -w
/// alone has no critical limit, as in check_disk).
struct Limit {
  enum class Kind { kShare, kBytes, kNone };
  Kind kind = Kind::kShare;
  /// kShare: the per cent as numerator / denominator (7.5% is 75 / 10); kBytes: the bytes over 1.
  uint64_t numerator = 0;
  uint64_t denominator = 1;
  /// As it is said back: "10%", "5G".
  std::string text;

  /// The free bytes below which a drive of used + free = whole bytes crosses the limit.
  uint64_t threshold(uint64_t whole) const;
};

/// What a bare number of a LIMIT counts: check_disk's -u (MB, its default, is MiB: every unit
/// there is a power of 1024), and how a limit in it is said back ("100MiB").
struct Unit {
  uint64_t bytes = uint64_t(1) << 20;
  std::string name = "MiB";
};
/// -u's names as check_disk takes them: bytes, kB, MB, GB, TB, PB, also KiB, MiB...; nullopt for
/// another.
std::optional<Unit> unitNamed(std::string_view name);

/// A LIMIT as typed: a share ("10%", "2.5%", 0 to 100) or an amount: a bare number in the unit
/// ("100", MiB unless -u says else), or with a unit of its own as GNU coreutils read them ("5G",
/// "500M", "2T": K, M, G, T, P, E as powers of 1024, also written KiB, MiB...; KB, MB, GB...
/// powers of 1000; k for K). The limit, or the reason it is none.
struct ParsedLimit {
  std::optional<Limit> limit;
  std::string error;
};
ParsedLimit parseLimit(std::string_view text, const Unit& unit = Unit{1, ""});
/// An inode LIMIT: a share of the inodes ("10%", or "10" as check_disk takes it).
ParsedLimit parseInodeLimit(std::string_view text);

struct Limits {
  Limit warning{Limit::Kind::kShare, 10, 1, "10%"};
  Limit critical{Limit::Kind::kShare, 5, 1, "5%"};
  /// Shares of the inodes, free inodes below them crossed; none unless given.
  std::optional<Limit> inodeWarning{}, inodeCritical{};
};

/// One step of a check's command line that selects what is checked, in the line's order.
struct Step {
  enum class Kind {
    kPath,    ///< -p PATH or an argument: the file system that holds it (a device: the one on it)
    kSelect,  ///< -r, -R: the file systems of the default set whose mount point or source match
    kIgnore,  ///< -i, -I: of those selected so far, leave out the ones that match
  };
  Kind kind = Kind::kPath;
  std::string text;  ///< the path or the expression
  bool ignoreCase = false;
  /// kPath under -E: only a mount point itself.
  bool exact = false;
  /// The limits in force when the step was read.
  Limits limits{};
};

/// A check as the command line asks for it.
struct Request {
  std::vector<Step> steps;
  /// The limits of the default set: those in force at the end, or the ones that no -p followed
  /// before a -C. nullopt when every limit given went to a path, and the default set is not
  /// checked beside the steps' selections.
  std::optional<Limits> remaining = Limits{};
  /// -x: devices or mount points the default set and the selections leave out.
  std::vector<std::string> excluded{};
  /// -l: only local file systems, by df's rule.
  bool localOnly = false;
  /// -e: the text names only the file systems with a problem.
  bool errorsOnly = false;
  /// -P: the inode figures in the performance data too.
  bool inodeData = false;
  std::chrono::seconds timeout{10};
  /// Whether any step selects (a path, an expression): else the default set is checked.
  bool selects() const;
};

/// The seconds a whole check may take, 1 to this many; the default.
inline constexpr int kLongestTimeout = 86'400;
inline constexpr int kDefaultTimeout = 10;

/// How long the drive questions of a check with this timeout may take, from its start: a tenth
/// of the timeout less (at most 250 ms), so that the line is written and the helpers that were
/// let go of are collected within the timeout.
std::chrono::milliseconds questionTime(std::chrono::seconds timeout);

/// Whether a check named no drive looks at this one: every drive --list shows (lettered or
/// not), unless it answered as a read-only file system or one of size 0 (an image is full by
/// nature, a pseudo file system counts nothing).
bool checkedByDefault(const ListedDrive& drive);

/// One file system to check, with its limits, pointed to where they are kept (the plan, the
/// named drives, the request), not copied: over many mounts a copy of each drive would double
/// the check's memory.
struct Item {
  const ListedDrive* drive = nullptr;
  const Limits* limits = nullptr;
  /// Named under -E by a path that is no mount point: CRITICAL, "not found".
  bool notFound = false;
};

/// What is checked: the drives named by the steps (named holds the answer of each kPath step,
/// in order) and the default set (the catalog's drives, asked) as the request has them, each
/// file system once. Sets error (the reason of an UNKNOWN) for an expression that matches
/// nothing or cannot be compiled, and for -i or -I with nothing selected before it. The items
/// point into the plan, named and the request, which must outlive them.
struct Plan {
  Plan() = default;
  // Moved, the lists keep their places; a copy's items would point into the original.
  Plan(Plan&&) = default;
  Plan& operator=(Plan&&) = default;
  Plan(const Plan&) = delete;
  Plan& operator=(const Plan&) = delete;

  std::vector<Item> items;
  std::string error;
  /// The default set, and the paths named under -E that are no mount point, that items point to.
  std::vector<ListedDrive> defaults;
  std::vector<ListedDrive> missing;
};
Plan planCheck(const Request& request, const std::vector<ListedDrive>& named,
               std::vector<ListedDrive> defaultSet);

/// The label of a drive's performance data: its directory (the mount point), or for a drive of
/// a simulated PC its letter, "C:"; quoted, a quote doubled.
std::string perfLabel(const CatalogDrive& drive);

/// Whether a drive counts no space: a host file system of size 0 (proc, sysfs).
bool countsNoSpace(const ListedDrive& drive);

struct Result {
  Status status = kUnknown;
  std::string line;  ///< without its line end
};

/// The check of the drives, each at least once asked: the worst status of any, and the line:
/// "SPT DISK STATUS - what crossed a limit (or the drive with the least free) | performance
/// data", every drive in the performance data. Nothing to check is UNKNOWN.
Result checkDrives(const std::vector<ListedDrive>& drives, const Limits& limits);
/// The same of items with limits of their own; -e and -P as the request has them.
Result checkItems(const std::vector<Item>& items, const Request& request);

/// The line of a check that could not be made.
std::string unknownLine(std::string_view why);

/// A name as the line holds it: escaped as on standard error (controls as \xNN, "\" as "\\"),
/// and "|", which would end the text and start the performance data, as \x7C.
std::string lineName(std::string_view name);

}  // namespace spt::check
