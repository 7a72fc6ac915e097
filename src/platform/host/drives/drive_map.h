// Which host directory each drive letter stands for: the SPACETAB_DRIVES list, or the kernel's
// mount table (mountinfo). Building a map never touches the file systems themselves (no stat, no
// statfs), so an automount point or a hung mount cannot stall it. Messages are returned, not shown.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace spt::host {

inline constexpr int kDriveLetters = 26;

class MountIndex;

/// Drive 1 = A: .. 26 = Z:; an empty entry is a letter with no drive behind it.
struct DriveMap {
  std::array<std::optional<std::string>, kDriveLetters> directories;
  /// With the automatic map: the mount each letter stands for, by its mount ID (the visible
  /// mount at that directory when the table was read). Empty with a drive list.
  std::array<std::optional<uint64_t>, kDriveLetters> mountIds;

  const std::optional<std::string>& directory(int drive) const;
  bool has(int drive) const { return directory(drive).has_value(); }
  /// Drives in use, lowest letter first.
  std::vector<int> drives() const;
};

struct DriveMapResult {
  DriveMap map;
  std::vector<std::string> messages;  ///< one line per bad entry, for standard error
};

/// The SPACETAB_DRIVES text: "C=/;D=/home;E=/mnt/usb stick". Blanks around a letter and around a
/// directory are dropped, blanks inside a directory kept; empty entries are skipped. A bad entry
/// (no "=", no single letter, a directory that is empty or not absolute, a letter given twice)
/// is left out with a message naming it.
DriveMapResult parseDriveList(std::string_view text);

/// "/a//b/./c/" -> "/a/b/c"; ".." removes the component before it. Names, not the file system.
std::string normalizeDirectory(std::string_view path);

/// One line of the mount table.
struct MountEntry {
  std::string target;  ///< mount point, unescaped
  std::string fsType;
  std::string source;    ///< device or server, "" when none
  std::string root;      ///< the part of the file system mounted there ("/" for all of it)
  uint64_t device = 0;   ///< st_dev of the file system
  uint64_t mountId = 0;  ///< the table's first field, as statx and fdinfo name the mount
  /// The kernel's unique ID of the mount (mount_ids.h), for the process's own table on Linux
  /// 6.8 and later; 0 where it is not known.
  uint64_t uniqueId = 0;
  bool readOnly = false;  ///< "ro" among the mount's options or its file system's
  /// The mount's options, a comma, then its file system's (the super block's), unescaped, as
  /// the table gives them; mountOptions() splits them.
  std::string options{};
};

/// A mount's options, the mount's and then its file system's, each once in the order first
/// seen, split at the commas outside double quotes (an SELinux context="a,b" stays whole).
std::vector<std::string> mountOptions(const MountEntry& mount);

/// The most of the mount table that is read: far above 100,000 mounts of about 100 bytes each.
inline constexpr size_t kMountTableCap = 64 * 1024 * 1024;

/// The entries of a mountinfo text (names unescaped), in table order; lines of another shape are
/// skipped.
std::vector<MountEntry> parseMountTable(std::string_view text);
/// The same of a mountinfo file (see readRegularFile, at most kMountTableCap bytes); empty when
/// the file cannot be read.
std::vector<MountEntry> readMountTable(const std::string& path);

/// The automatic map: C: is the file system holding "/", A: and B: the diskette drives
/// /dev/fd0 and /dev/fd1 when mounted, D: onward the other real file systems in order of mount
/// point. Left out: pseudo and virtual file systems, memory file systems of the system trees
/// (/dev, /run, /sys, /proc), snap-style squashfs loops, and further mounts of a file system
/// already listed (same device; the mount point nearest the root stays).
DriveMap driveMapFromMounts(const std::vector<MountEntry>& entries);
/// The same of a table already indexed.
DriveMap driveMapFromMounts(const MountIndex& index);

/// The real file systems that the automatic map found no letter for (the letters ran out), by
/// mount point, in order.
std::vector<std::string> unletteredFileSystems(const std::vector<MountEntry>& entries,
                                               const DriveMap& map);
std::vector<std::string> unletteredFileSystems(const MountIndex& index, const DriveMap& map);

/// The directory holding dir ("/" for "/" itself); dir normal, as normalizeDirectory gives it.
std::string parentDirectory(std::string_view dir);

/// Whether a mount table entry is one the automatic map leaves out by its kind alone.
bool isVirtualMount(const MountEntry& entry);

/// What the automatic map makes of a mount of the table: why it gets no letter by the map's
/// rules (kind, place, repetition), or kCandidate for a file system it gives one to while
/// letters last.
enum class LeftOut {
  kCandidate,     ///< C: (the file system of "/"), or a real file system for D: onward
  kPseudo,        ///< a kernel interface or pseudo file system (proc, cgroup2, fusectl, ...)
  kAutomount,     ///< autofs: asking it would mount what it stands for
  kKernelTree,    ///< mounted under /proc or /sys
  kSystemMemory,  ///< a memory file system under /dev, /run, /sys or /proc
  kSnap,          ///< a snap-style squashfs image
  kRepeated,      ///< a file system listed at another mount point (bind and repeated mounts)
  kHidden,        ///< a later mount on the same mount point hides it
};

struct MountVerdict {
  const MountEntry* mount = nullptr;
  LeftOut leftOut = LeftOut::kCandidate;
  std::string keptAt;       ///< kRepeated: the mount point where that file system is listed
  std::string directory{};  ///< the mount point, normal (see normalizeDirectory)
  /// Set by MountIndex: whether a directory this mount holds answers at once (see
  /// MountIndex::answersAtOnce), so that it is asked in the program rather than of a helper.
  bool askedHere = false;
};

/// Every mount of the table, in table order, with what the automatic map makes of it. The one
/// place its rules are applied: driveMapFromMounts and unletteredFileSystems take the
/// candidates from it.
std::vector<MountVerdict> mountVerdicts(const std::vector<MountEntry>& entries);

/// The mount table of a run, read once: every mount with what the automatic map makes of it
/// (its verdict, worked out once), by mount point and by mount ID. It points into the entries it
/// was made from, which must outlive it.
class MountIndex {
 public:
  explicit MountIndex(const std::vector<MountEntry>& entries);
  MountIndex(const MountIndex&) = delete;
  MountIndex& operator=(const MountIndex&) = delete;
  /// The visible entry whose mount point holds dir (absolute) most closely; nullptr for none.
  /// Compares names only.
  const MountEntry* holding(std::string_view dir) const;
  /// The visible entry mounted at dir itself; nullptr for none.
  const MountEntry* at(std::string_view dir) const;
  /// The entry of that mount ID; nullptr for none.
  const MountEntry* mount(uint64_t mountId) const;
  /// Every mount of the table, in table order, with its verdict (as mountVerdicts gives it).
  const std::vector<MountVerdict>& verdicts() const { return verdicts_; }
  /// The verdict of the mount of that ID; nullptr for none.
  const MountVerdict* verdict(uint64_t mountId) const;
  /// Whether dir lies on a memory file system reached through memory file systems and the root
  /// one alone, so that its space can be asked in the program, with no helper and no wait.
  bool answersAtOnce(std::string_view dir) const;
  /// The verdict of the mount holding dir, as holding() finds it: its entry and whether dir
  /// answers at once, from one walk up the name. nullptr for none.
  const MountVerdict* holdingVerdict(std::string_view dir) const;

 private:
  // The visible mount at each mount point, filled as the verdicts are made: before them.
  std::unordered_map<std::string_view, const MountVerdict*> byTarget_;
  std::vector<MountVerdict> verdicts_;
  std::unordered_map<uint64_t, const MountVerdict*> byId_;
};

/// Why a mount has no letter, in a few words for a listing ("pseudo file system", "same file
/// system as /home"); "" for a candidate.
std::string leftOutReason(const MountVerdict& verdict);

/// Where the working directory lies in the map.
struct WorkingPlace {
  int drive = 0;                   ///< the drive holding it most closely; 0 when no drive does
  std::vector<std::string> below;  ///< host names of the components below that drive's directory
};

/// Finds the drive whose directory holds cwd (an absolute, canonical path) most closely; on a
/// tie the lowest letter. Compares names only.
WorkingPlace locateWorkingDirectory(const DriveMap& map, std::string_view cwd);

}  // namespace spt::host
