// Drive letters from SPACETAB_DRIVES or from the mount table. Reads only the table itself
// (/proc/self/mountinfo, parsed here: a library for it would cost every run more than the
// parsing does); never stats a mount point.
#include "platform/host/drives/drive_map.h"

#include <sys/sysmacros.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <map>
#include <tuple>
#include <unordered_map>

#include "platform/drive_letters.h"
#include "platform/host/shared/small_file.h"
#include "platform/text.h"

namespace spt::host {
namespace {

constexpr int kDriveA = 1;
constexpr int kDriveC = 3;

// File systems that hold no user data: kernel interfaces, control and pseudo file systems. None
// of them is ever a drive. In order, for a binary search of every mount's type.
constexpr std::string_view kVirtualTypes[] = {
    "anon_inodefs",
    "apparmorfs",
    "autofs",
    "binder",
    "binfmt_misc",
    "bpf",
    "cgroup",
    "cgroup2",
    "configfs",
    "cpuset",
    "debugfs",
    "devfs",
    "devpts",
    "devtmpfs",
    "dmabuf",
    "efivarfs",
    "fuse.gvfsd-fuse",
    "fuse.lxcfs",
    "fuse.portal",
    "fuse.snapfuse",
    "fuse.squashfuse",
    "fusectl",
    "hugetlbfs",
    "ipathfs",
    "mqueue",
    "nfsd",
    "nsfs",
    "pipefs",
    "proc",
    "pstore",
    "resctrl",
    "rootfs",
    "rpc_pipefs",
    "securityfs",
    "selinuxfs",
    "smackfs",
    "sockfs",
    "spufs",
    "sysfs",
    "tracefs",
    "usbfs",
    "xenfs",
};
static_assert(std::is_sorted(std::begin(kVirtualTypes), std::end(kVirtualTypes)),
              "kept in order: looked up by halves");

// Memory file systems: real enough in /tmp, but under these trees they are the system's own.
constexpr std::string_view kMemoryTypes[] = {"tmpfs", "ramfs"};
constexpr std::string_view kSystemTrees[] = {"/dev", "/run", "/sys", "/proc"};
// Nothing under these trees is ever a user's file system.
constexpr std::string_view kKernelTrees[] = {"/sys", "/proc"};

// Diskette devices keep the letters DOS gave them.
constexpr std::string_view kDisketteSources[] = {"/dev/fd0", "/dev/fd1"};

bool contains(const auto& table, std::string_view value) {
  return std::find(std::begin(table), std::end(table), value) != std::end(table);
}

bool under(std::string_view path, std::string_view tree) {
  return path == tree ||
         (path.starts_with(tree) && path.size() > tree.size() && path[tree.size()] == '/');
}

bool underAny(std::string_view path, const auto& trees) {
  return std::any_of(std::begin(trees), std::end(trees),
                     [&](std::string_view tree) { return under(path, tree); });
}

std::string_view trimBlanks(std::string_view s) {
  return trimmed(s, " \t");
}

// An entry as the user wrote it, safe to print and read back (see escapeControls).
std::string quoted(std::string_view entry) {
  return "\"" + escapeControls(entry) + "\"";
}

std::string badEntry(std::string_view entry, std::string_view why) {
  return "spt: SPACETAB_DRIVES: " + quoted(entry) + " " + std::string(why) + "; entry ignored";
}

size_t depth(std::string_view path) {
  return size_t(std::count(path.begin(), path.end(), '/')) - (path == "/" ? 1 : 0);
}

}  // namespace

const std::optional<std::string>& DriveMap::directory(int drive) const {
  static const std::optional<std::string> kNone;
  if (drive < 1 || drive > kDriveLetters) return kNone;
  return directories[size_t(drive - 1)];
}

std::vector<int> DriveMap::drives() const {
  std::vector<int> out;
  for (int d = 1; d <= kDriveLetters; ++d) {
    if (has(d)) out.push_back(d);
  }
  return out;
}

namespace {

// Whether path is already as normalizeDirectory gives it, as every mount point of the table is:
// absolute, with no empty, "." or ".." component and no slash at the end.
bool isNormal(std::string_view path) {
  const size_t n = path.size();
  if (n == 0 || path[0] != '/') return false;
  if (n == 1) return true;
  // Each component, from just after its slash: none empty, none "." or "..".
  for (size_t at = 0; at < n; ++at) {
    if (path[at] != '/') continue;
    const size_t dots =
        at + 1 < n && path[at + 1] == '.' ? (at + 2 < n && path[at + 2] == '.' ? 2 : 1) : 0;
    const size_t end = at + 1 + dots;
    if (end == n || path[end] == '/') return false;  // empty, "." or ".."
  }
  return true;
}

}  // namespace

std::string normalizeDirectory(std::string_view path) {
  if (isNormal(path)) return std::string(path);
  std::vector<std::string_view> parts;
  size_t pos = 0;
  while (pos <= path.size()) {
    const size_t slash = std::min(path.find('/', pos), path.size());
    const std::string_view part = path.substr(pos, slash - pos);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    pos = slash + 1;
  }
  std::string out;
  for (std::string_view part : parts) {
    out += '/';
    out += part;
  }
  return out.empty() ? "/" : out;
}

DriveMapResult parseDriveList(std::string_view text) {
  DriveMapResult result;
  size_t pos = 0;
  while (pos <= text.size()) {
    const size_t end = std::min(text.find(';', pos), text.size());
    const std::string_view entry = trimBlanks(text.substr(pos, end - pos));
    pos = end + 1;
    if (entry.empty()) continue;

    const size_t equals = entry.find('=');
    if (equals == std::string_view::npos) {
      result.messages.push_back(badEntry(entry, "is not LETTER=DIRECTORY"));
      continue;
    }
    const std::string_view letter = trimBlanks(entry.substr(0, equals));
    const std::string_view directory = trimBlanks(entry.substr(equals + 1));
    const int drive = letter.size() == 1 ? driveOfLetter(letter[0]) : 0;
    if (drive == 0) {
      result.messages.push_back(badEntry(entry, "does not start with a drive letter A to Z"));
      continue;
    }
    if (directory.empty()) {
      result.messages.push_back(badEntry(entry, "gives no directory"));
      continue;
    }
    if (directory.front() != '/') {
      result.messages.push_back(
          badEntry(entry, "gives no absolute directory (one starting with /)"));
      continue;
    }
    auto& slot = result.map.directories[size_t(drive - 1)];
    if (slot) {
      result.messages.push_back(badEntry(entry, "names a drive letter given before"));
      continue;
    }
    slot = normalizeDirectory(directory);
  }
  return result;
}

namespace {

// The kernel writes blanks, tabs, line feeds and backslashes in names as \ooo (octal), onto
// the end of out.
void appendUnescaped(std::string& out, std::string_view field) {
  if (field.find('\\') == std::string_view::npos) {
    out.append(field);
    return;
  }
  for (size_t i = 0; i < field.size(); ++i) {
    const auto octal = [&](size_t at) { return field[at] >= '0' && field[at] <= '7'; };
    if (field[i] == '\\' && i + 3 < field.size() && octal(i + 1) && octal(i + 2) && octal(i + 3)) {
      out += char((field[i + 1] - '0') << 6 | (field[i + 2] - '0') << 3 | (field[i + 3] - '0'));
      i += 3;
    } else {
      out += field[i];
    }
  }
}

std::string unescape(std::string_view field) {
  std::string out;
  appendUnescaped(out, field);
  return out;
}

// Whether a comma-separated option list holds option.
bool hasOption(std::string_view options, std::string_view option) {
  while (!options.empty()) {
    const size_t end = std::min(options.find(','), options.size());
    if (options.substr(0, end) == option) return true;
    options.remove_prefix(std::min(end + 1, options.size()));
  }
  return false;
}

// One mountinfo line: "36 35 98:0 /root /mount/point rw,noatime [optional...] - type source
// options". nullopt for a line of another shape. fields: room for the line's fields, reused
// from line to line.
std::optional<MountEntry> parseMountInfoLine(std::string_view line,
                                             std::vector<std::string_view>& fields) {
  fields.clear();
  while (!line.empty()) {
    const size_t end = std::min(line.find(' '), line.size());
    if (end > 0) fields.push_back(line.substr(0, end));
    line.remove_prefix(std::min(end + 1, line.size()));
  }
  const auto dash = std::find(fields.begin() + std::min<ptrdiff_t>(6, ptrdiff_t(fields.size())),
                              fields.end(), std::string_view("-"));
  if (fields.size() < 6 || fields.end() - dash < 3) return std::nullopt;
  const std::string_view numbers = fields[2];
  const size_t colon = numbers.find(':');
  unsigned major = 0, minor = 0;
  if (colon == std::string_view::npos ||
      std::from_chars(numbers.data(), numbers.data() + colon, major).ec != std::errc() ||
      std::from_chars(numbers.data() + colon + 1, numbers.data() + numbers.size(), minor).ec !=
          std::errc())
    return std::nullopt;
  MountEntry e;
  if (std::from_chars(fields[0].data(), fields[0].data() + fields[0].size(), e.mountId).ec !=
      std::errc())
    return std::nullopt;
  e.readOnly = hasOption(fields[5], "ro") || (dash + 3 < fields.end() && hasOption(dash[3], "ro"));
  e.root = unescape(fields[3]);
  e.target = unescape(fields[4]);
  e.fsType = unescape(dash[1]);
  e.source = unescape(dash[2]);
  e.options.reserve(fields[5].size() + (dash + 3 < fields.end() ? dash[3].size() + 1 : 0));
  appendUnescaped(e.options, fields[5]);
  if (dash + 3 < fields.end()) {
    e.options += ',';
    appendUnescaped(e.options, dash[3]);
  }
  if (e.source == "none") e.source.clear();
  e.device = uint64_t(makedev(major, minor));
  return e;
}

}  // namespace

std::vector<std::string> mountOptions(const MountEntry& mount) {
  const std::string_view all = mount.options;
  std::vector<std::string> out;
  out.reserve(size_t(std::count(all.begin(), all.end(), ',')) + 1);
  const auto add = [&](std::string_view option) {
    if (!option.empty() && std::find(out.begin(), out.end(), option) == out.end())
      out.emplace_back(option);
  };
  bool quoted = false;
  size_t start = 0;
  for (size_t i = 0; i < all.size(); ++i) {
    if (all[i] == '"') {
      quoted = !quoted;
    } else if (all[i] == ',' && !quoted) {
      add(all.substr(start, i - start));
      start = i + 1;
    }
  }
  add(all.substr(start));
  return out;
}

std::vector<MountEntry> readMountTable(const std::string& path) {
  return parseMountTable(readRegularFile(path, kMountTableCap).valueOr(""));
}

std::vector<MountEntry> parseMountTable(std::string_view text) {
  std::vector<MountEntry> entries;
  entries.reserve(size_t(std::count(text.begin(), text.end(), '\n')) + 1);
  std::vector<std::string_view> fields;
  fields.reserve(16);
  std::string_view rest = text;
  while (!rest.empty()) {
    const size_t end = std::min(rest.find('\n'), rest.size());
    std::optional<MountEntry> e = parseMountInfoLine(rest.substr(0, end), fields);
    rest.remove_prefix(std::min(end + 1, rest.size()));
    if (e) entries.push_back(std::move(*e));  // fields are never empty: root and target neither
  }
  return entries;
}

namespace {

// Why the map leaves a mount out by its kind and place alone; kCandidate when it does not.
LeftOut leftOutByKind(const MountEntry& e) {
  // First: whatever else it is, an automount point must never be asked.
  if (e.fsType == "autofs") return LeftOut::kAutomount;
  if (std::binary_search(std::begin(kVirtualTypes), std::end(kVirtualTypes), e.fsType))
    return LeftOut::kPseudo;
  if (underAny(e.target, kKernelTrees)) return LeftOut::kKernelTree;
  if (contains(kMemoryTypes, e.fsType) && underAny(e.target, kSystemTrees))
    return LeftOut::kSystemMemory;
  // Snap packages: read-only squashfs images on loop devices, one per package and revision.
  if (e.fsType == "squashfs" && (e.source.starts_with("/dev/loop") || under(e.target, "/snap")))
    return LeftOut::kSnap;
  return LeftOut::kCandidate;
}

}  // namespace

bool isVirtualMount(const MountEntry& e) {
  return leftOutByKind(e) != LeftOut::kCandidate;
}

namespace {

// mountVerdicts, with the visible mount at each mount point put in visible (its names are the
// verdicts' own: the vector's buffer must stay where it is).
std::vector<MountVerdict> verdictsOf(
    const std::vector<MountEntry>& entries,
    std::unordered_map<std::string_view, const MountVerdict*>& visible) {
  std::vector<MountVerdict> verdicts;
  verdicts.reserve(entries.size());
  for (const MountEntry& e : entries)
    verdicts.push_back({&e, LeftOut::kCandidate, "", normalizeDirectory(e.target)});
  // A later mount on the same point hides the earlier one: keep what is visible.
  visible.reserve(verdicts.size());
  for (const MountVerdict& v : verdicts)
    visible[v.directory] = &v;
  std::optional<uint64_t> rootDevice;
  if (auto it = visible.find("/"); it != visible.end()) rootDevice = it->second->mount->device;

  for (MountVerdict& v : verdicts) {
    if (visible[v.directory] != &v) {
      v.leftOut = LeftOut::kHidden;
    } else if (v.directory != "/") {
      v.leftOut = leftOutByKind(*v.mount);
      if (v.leftOut == LeftOut::kCandidate && rootDevice && v.mount->device == *rootDevice) {
        v.leftOut = LeftOut::kRepeated;
        v.keptAt = "/";
      }
    }
  }

  // One candidate per device: the mount point nearest the root (fewest components), then the
  // one showing most of the file system, then the first in order of mount point.
  const auto rank = [](const MountVerdict& v) {
    return std::make_tuple(depth(v.directory), v.mount->root.size(), std::string_view(v.directory));
  };
  std::map<uint64_t, MountVerdict*> kept;
  for (MountVerdict& v : verdicts) {
    if (v.leftOut != LeftOut::kCandidate || v.directory == "/") continue;
    auto [it, fresh] = kept.try_emplace(v.mount->device, &v);
    if (fresh) continue;
    MountVerdict*& best = it->second;
    const bool better = rank(v) < rank(*best);
    (better ? *best : v).leftOut = LeftOut::kRepeated;
    if (better) best = &v;
  }
  for (MountVerdict& v : verdicts)
    if (v.leftOut == LeftOut::kRepeated && v.keptAt.empty())
      v.keptAt = kept.at(v.mount->device)->directory;
  return verdicts;
}

}  // namespace

std::vector<MountVerdict> mountVerdicts(const std::vector<MountEntry>& entries) {
  std::unordered_map<std::string_view, const MountVerdict*> visible;
  return verdictsOf(entries, visible);
}

std::string leftOutReason(const MountVerdict& v) {
  const auto treeOf = [&](const auto& trees) {
    for (std::string_view tree : trees)
      if (under(v.mount->target, tree)) return std::string(tree);
    return std::string();
  };
  switch (v.leftOut) {
    case LeftOut::kCandidate:
      return "";
    case LeftOut::kPseudo:
      return "pseudo file system";
    case LeftOut::kAutomount:
      return "automount point, not asked (that would mount it)";
    case LeftOut::kKernelTree:
      return "under " + treeOf(kKernelTrees);
    case LeftOut::kSystemMemory:
      return "memory file system under " + treeOf(kSystemTrees);
    case LeftOut::kSnap:
      return "snap image";
    case LeftOut::kRepeated:
      return "same file system as " + v.keptAt;
    case LeftOut::kHidden:
      return "hidden by a later mount on it, not asked";
  }
  return "";
}

namespace {

// The mount points of the real file systems other than the one holding "/", each file system
// once, in order of mount point: the candidates for D: onward.
std::vector<std::pair<std::string_view, const MountEntry*>> realFileSystems(
    const MountIndex& index) {
  std::vector<std::pair<std::string_view, const MountEntry*>> chosen;
  for (const MountVerdict& v : index.verdicts())
    if (v.leftOut == LeftOut::kCandidate && v.directory != "/")
      chosen.emplace_back(v.directory, v.mount);
  std::sort(chosen.begin(), chosen.end());
  return chosen;
}

// Kept in memory: statfs answers from the kernel's own counts and never waits.
bool inMemory(const MountEntry& mount) {
  return mount.fsType == "tmpfs" || mount.fsType == "ramfs";
}

}  // namespace

DriveMap driveMapFromMounts(const std::vector<MountEntry>& entries) {
  return driveMapFromMounts(MountIndex(entries));
}

DriveMap driveMapFromMounts(const MountIndex& index) {
  DriveMap map;
  map.directories[kDriveC - 1] = "/";
  const auto chosen = realFileSystems(index);

  int next = kDriveC + 1;
  for (const auto& [target, e] : chosen) {
    const auto* floppy = std::find(std::begin(kDisketteSources), std::end(kDisketteSources),
                                   std::string_view(e->source));
    if (floppy != std::end(kDisketteSources)) {
      auto& slot = map.directories[size_t(kDriveA - 1 + (floppy - std::begin(kDisketteSources)))];
      if (!slot) {
        slot = target;
        continue;
      }
    }
    if (next > kDriveLetters) continue;  // letters run out: the rest stay without one
    map.directories[size_t(next - 1)] = target;
    ++next;
  }
  for (int d = 1; d <= kDriveLetters; ++d) {
    const MountEntry* mount = map.has(d) ? index.at(*map.directory(d)) : nullptr;
    if (mount != nullptr) map.mountIds[size_t(d - 1)] = mount->mountId;
  }
  return map;
}

std::vector<std::string> unletteredFileSystems(const std::vector<MountEntry>& entries,
                                               const DriveMap& map) {
  return unletteredFileSystems(MountIndex(entries), map);
}

std::vector<std::string> unletteredFileSystems(const MountIndex& index, const DriveMap& map) {
  std::vector<std::string_view> lettered;
  for (const auto& directory : map.directories)
    if (directory) lettered.emplace_back(*directory);
  std::sort(lettered.begin(), lettered.end());
  std::vector<std::string> out;
  for (const auto& [target, e] : realFileSystems(index))
    if (!std::binary_search(lettered.begin(), lettered.end(), target)) out.emplace_back(target);
  return out;
}

MountIndex::MountIndex(const std::vector<MountEntry>& entries)
    : verdicts_(verdictsOf(entries, byTarget_)) {
  byId_.reserve(verdicts_.size());
  for (const MountVerdict& v : verdicts_)
    byId_[v.mount->mountId] = &v;
  // The path walk to a mount passes the mounts holding each mount point on the way up: memory
  // ones, or the root file system on a local device, which the program itself was started from.
  // Each mount's answer is its parent's, so the table is taken in order of depth.
  std::vector<std::pair<size_t, MountVerdict*>> byDepth;
  byDepth.reserve(verdicts_.size());
  for (MountVerdict& v : verdicts_)
    byDepth.emplace_back(depth(v.directory), &v);
  std::stable_sort(byDepth.begin(), byDepth.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& entry : byDepth) {
    MountVerdict* v = entry.second;
    if (!inMemory(*v->mount)) continue;
    if (v->directory == "/") {
      v->askedHere = true;
      continue;
    }
    const std::string_view dir = v->directory;
    const size_t slash = dir.rfind('/');
    const MountVerdict* parent = holdingVerdict(slash == 0 ? "/" : dir.substr(0, slash));
    v->askedHere = parent != nullptr &&
                   (parent->askedHere ||
                    (parent->directory == "/" && parent->mount->source.starts_with("/dev/")));
  }
}

bool MountIndex::answersAtOnce(std::string_view dir) const {
  const MountVerdict* v = holdingVerdict(dir);
  return v != nullptr && v->askedHere;
}

const MountEntry* MountIndex::at(std::string_view dir) const {
  const auto it = isNormal(dir) ? byTarget_.find(dir) : byTarget_.find(normalizeDirectory(dir));
  return it != byTarget_.end() ? it->second->mount : nullptr;
}

const MountEntry* MountIndex::mount(uint64_t mountId) const {
  const MountVerdict* v = verdict(mountId);
  return v != nullptr ? v->mount : nullptr;
}

const MountVerdict* MountIndex::verdict(uint64_t mountId) const {
  const auto it = byId_.find(mountId);
  return it != byId_.end() ? it->second : nullptr;
}

const MountEntry* MountIndex::holding(std::string_view dir) const {
  const MountVerdict* v = holdingVerdict(dir);
  return v != nullptr ? v->mount : nullptr;
}

const MountVerdict* MountIndex::holdingVerdict(std::string_view dir) const {
  // The nearest mount point at or above dir, its parents taken as views of one normal name.
  std::string normal;
  std::string_view path = dir;
  if (!isNormal(dir)) {
    normal = normalizeDirectory(dir);
    path = normal;
  }
  for (;;) {
    if (const auto it = byTarget_.find(path); it != byTarget_.end()) return it->second;
    if (path == "/") return nullptr;
    const size_t slash = path.rfind('/');
    path = slash == 0 ? std::string_view("/") : path.substr(0, slash);
  }
}

std::string parentDirectory(std::string_view dir) {
  const size_t slash = dir.rfind('/');
  return slash == 0 || slash == std::string_view::npos ? "/" : std::string(dir.substr(0, slash));
}

WorkingPlace locateWorkingDirectory(const DriveMap& map, std::string_view cwd) {
  WorkingPlace place;
  if (cwd.empty() || cwd.front() != '/') return place;
  const std::string here = normalizeDirectory(cwd);
  size_t best = 0;
  for (int d : map.drives()) {
    const std::string& dir = *map.directory(d);
    const bool holds = dir == "/" || under(here, dir);
    if (holds && (place.drive == 0 || dir.size() > best)) {
      place.drive = d;
      best = dir.size();
    }
  }
  if (place.drive == 0) return place;
  const std::string_view rest =
      std::string_view(here).substr(best == 1 ? 0 : best);  // "/x/y" below the drive
  size_t pos = 0;
  while (pos < rest.size()) {
    const size_t slash = std::min(rest.find('/', pos + 1), rest.size());
    const std::string_view part = rest.substr(pos + 1, slash - pos - 1);
    if (!part.empty()) place.below.emplace_back(part);
    pos = slash;
  }
  return place;
}

}  // namespace spt::host
