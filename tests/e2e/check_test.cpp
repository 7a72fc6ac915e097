// spt --check on the built spt as a monitoring engine runs it: tmpfs mounts of known size and
// fill in a mount namespace of the test's own, each limit form and unit, read-only and hung
// mounts, the command line's faults; the performance data read back by the guidelines' grammar;
// and --list's options (types, inodes, all, total, output) against df on the same mounts.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "e2e/spt_pane.h"
#include "support/hung_mounts.h"
#include "support/shell.h"
#include "support/temp_tree.h"

namespace spt::test {
namespace {

using namespace std::chrono_literals;

constexpr uint64_t kMi = uint64_t(1) << 20;
constexpr uint64_t kSize = 10 * kMi;  // every mount's size

// The mounts, by the name that stands for each in a command, with the bytes written to each.
struct Mount {
  const char* name;
  uint64_t fill;
  const char* options;
};
constexpr Mount kMounts[] = {
    {"ok", 0, ""},                        // 10M free, 100%
    {"warn", 9 * kMi + kMi / 4, ""},      // 768K free, 7.5%
    {"crit", 9 * kMi + 3 * kMi / 4, ""},  // 256K free, 2.5%
    {"full", kSize, ""},                  // nothing free
    {"ro", 0, ",ro"},                     // read-only, all free
    {"odd|dir 'n'=m", 0, ""},             // a name that would break the line
};

struct Outcome {
  int status = -1;
  std::string out, err;
};

// Runs each command (a shell command in which @NAME stands for a mount's directory, quoted) in
// one private mount namespace holding the mounts; nullopt with the reason when none can be made.
class FilledMounts {
 public:
  std::string dir(const std::string& name) const { return tree_.root() + "/m/" + name; }

  /// setup: more shell lines run after the mounts are made (further mounts).
  std::optional<std::vector<Outcome>> run(const std::vector<std::string>& commands,
                                          std::string& why, const std::string& setup = "") {
    if (geteuid() != 0 || !installed("unshare")) {
      why = "needs root and unshare";
      return std::nullopt;
    }
    std::string script = "set -e\n";
    for (const Mount& m : kMounts) {
      const std::string d = quote(dir(m.name));
      script += "mkdir -p " + d + "\nmount -t tmpfs -o size=10m" + m.options + " spt-" +
                std::to_string(&m - kMounts) + " " + d + "\n";
      if (m.fill > 0) {
        // Written before a read-only remount would be refused; the read-only one stays empty.
        script += "head -c " + std::to_string(m.fill) + " /dev/zero > " + d + "/fill\n";
      }
    }
    script += setup + "set +e\ncd " + quote(tree_.root()) + "\n";
    for (size_t i = 0; i < commands.size(); ++i) {
      const std::string n = tree_.path("run" + std::to_string(i));
      script += std::string(kHangGuard) + "sh -c " + quote(substituted(commands[i])) +
                " </dev/null >" + quote(n + ".out") + " 2>" + quote(n + ".err") + "; echo $? >" +
                quote(n + ".status") + "\n";
    }
    const ShellResult made =
        shell("unshare -m --propagation private sh -c " + quote(script) + " 2>&1");
    if (made.status != 0) {
      why = "no tmpfs of our own here: " + made.output;
      return std::nullopt;
    }
    std::vector<Outcome> runs;
    for (size_t i = 0; i < commands.size(); ++i) {
      const std::string n = tree_.path("run" + std::to_string(i));
      const std::string status = readFile(n + ".status");
      runs.push_back({status.empty() ? -1 : std::atoi(status.c_str()), readFile(n + ".out"),
                      readFile(n + ".err")});
    }
    return runs;
  }

  std::string substituted(std::string text) const {
    for (size_t at; (at = text.find('@')) != std::string::npos;) {
      size_t end = at + 1;
      std::string name;
      for (const Mount& m : kMounts)
        if (text.compare(at + 1, std::string_view(m.name).size(), m.name) == 0 &&
            std::string_view(m.name).size() > name.size())
          name = m.name;
      end += name.size();
      text.replace(at, end - at, quote(dir(name)));
    }
    return text;
  }

 private:
  TempTree tree_;
};

// The drive map of the mounts C: ok, D: warn, E: crit, F: full, R: ro.
std::string drives(const FilledMounts& mounts) {
  return "SPACETAB_DRIVES=" +
         quote("C=" + mounts.dir("ok") + ";D=" + mounts.dir("warn") + ";E=" + mounts.dir("crit") +
               ";F=" + mounts.dir("full") + ";R=" + mounts.dir("ro"));
}

// --- The performance data as the Monitoring Plugins' guidelines define it.

struct Range {
  bool inside = false;  // "@": alert inside
  std::optional<double> start, end;
  bool alerts(double v) const {
    const bool out = (start && v < *start) || (end && v > *end);
    return inside ? !out : out;
  }
};

struct PerfItem {
  std::string label;
  std::optional<double> value;  // nullopt for "U"
  std::string unit;
  std::optional<Range> warn, crit;
  std::optional<double> min, max;
};

std::optional<double> number(std::string_view text) {
  if (text.empty() || text.find_first_not_of("-0123456789.") != std::string_view::npos)
    return std::nullopt;
  return std::stod(std::string(text));
}

std::optional<Range> range(std::string_view text, bool& ok) {
  if (text.empty()) return std::nullopt;
  Range r;
  if (text.front() == '@') {
    r.inside = true;
    text.remove_prefix(1);
  }
  const size_t colon = text.find(':');
  if (colon == std::string_view::npos) {
    r.start = 0;
    r.end = number(text);
    ok = ok && r.end.has_value();
    return r;
  }
  const std::string_view start = text.substr(0, colon), end = text.substr(colon + 1);
  if (start != "~") r.start = start.empty() ? std::optional<double>(0) : number(start);
  if (!end.empty()) r.end = number(end);
  ok = ok && (start == "~" || r.start) && (end.empty() || r.end);
  return r;
}

// The items after the first "|", or nullopt where the text breaks the grammar.
std::optional<std::vector<PerfItem>> performanceData(const std::string& line) {
  const size_t bar = line.find('|');
  if (bar == std::string::npos) return std::nullopt;
  std::string_view rest = std::string_view(line).substr(bar + 1);
  if (rest.ends_with('\n')) rest.remove_suffix(1);
  std::vector<PerfItem> items;
  for (;;) {
    while (!rest.empty() && rest.front() == ' ')
      rest.remove_prefix(1);
    if (rest.empty()) return items;
    PerfItem item;
    if (rest.front() == '\'') {
      // Quoted: '' stands for a quote.
      size_t i = 1;
      for (;; ++i) {
        if (i >= rest.size()) return std::nullopt;
        if (rest[i] == '\'') {
          if (i + 1 < rest.size() && rest[i + 1] == '\'') {
            item.label += '\'';
            ++i;
            continue;
          }
          break;
        }
        item.label += rest[i];
      }
      rest.remove_prefix(i + 1);
    } else {
      const size_t eq = rest.find('=');
      if (eq == std::string_view::npos) return std::nullopt;
      item.label = std::string(rest.substr(0, eq));
      rest.remove_prefix(eq);
    }
    if (rest.empty() || rest.front() != '=') return std::nullopt;
    rest.remove_prefix(1);
    const size_t end = std::min(rest.find(' '), rest.size());
    std::string_view fields = rest.substr(0, end);
    rest.remove_prefix(end);
    std::vector<std::string_view> parts;
    for (size_t semi; (semi = fields.find(';')) != std::string_view::npos;) {
      parts.push_back(fields.substr(0, semi));
      fields.remove_prefix(semi + 1);
    }
    parts.push_back(fields);
    if (parts.size() > 5) return std::nullopt;
    std::string_view value = parts[0];
    const size_t unitAt = value.find_first_not_of("-0123456789.");
    if (value != "U") {  // "U": the value could not be had
      item.unit = std::string(value.substr(std::min(unitAt, value.size())));
      item.value = number(value.substr(0, unitAt));
      if (!item.value) return std::nullopt;
      if (!item.unit.empty() && item.unit.find_first_not_of("B%sumKMGTc") != std::string::npos)
        return std::nullopt;
    }
    bool ok = true;
    if (parts.size() > 1) item.warn = range(parts[1], ok);
    if (parts.size() > 2) item.crit = range(parts[2], ok);
    if (parts.size() > 3 && !parts[3].empty()) ok = ok && (item.min = number(parts[3]));
    if (parts.size() > 4 && !parts[4].empty()) ok = ok && (item.max = number(parts[4]));
    if (!ok) return std::nullopt;
    items.push_back(std::move(item));
  }
}

// --- The check on the mounts.

struct CheckCase {
  const char* name;
  std::string args;  // after spt, with the drive map of drives()
  int status;
  std::string line;  // the start of the output line, @NAME for a mount's directory
};

TEST(Check, OnTmpfsMountsOfKnownFill) {
  const CheckCase kCases[] = {
      {"every drive but the read-only one", "--check", 2,
       "SPT DISK CRITICAL - E: @crit 256K free (2%) below 5%, F: @full 0 free (0%) below 5%, "
       "D: @warn 768K free (7%) below 10%; 4 drives checked | "
       "'@ok'=10485760B;1048576:;524288:;0;10485760 '@warn'=786432B;1048576:;524288:;0;10485760 "
       "'@crit'=262144B;1048576:;524288:;0;10485760 '@full'=0B;1048576:;524288:;0;10485760\n"},
      {"OK", "--check C:", 0,
       "SPT DISK OK - C: @ok 10M free (100%) | '@ok'=10485760B;1048576:;524288:;0;10485760\n"},
      {"WARNING by the default share", "--check d:", 1,
       "SPT DISK WARNING - D: @warn 768K free (7%) below 10% |"},
      {"CRITICAL by the default share", "--check E:", 2,
       "SPT DISK CRITICAL - E: @crit 256K free (2%) below 5% |"},
      {"a share of its own", "--check -w 80% -c 8% D:", 2, "SPT DISK CRITICAL - D: @warn 768K"},
      {"a share with decimals, not crossed at it", "--check -w 7.5% -c 1% D:", 0,
       "SPT DISK OK - D: @warn 768K free (7%) | '@warn'=786432B;786432:;"},
      {"bytes, crossed one byte above the free space", "--check -u bytes -w 786433 -c 0 D:", 1,
       "SPT DISK WARNING - D: @warn 768K free (7%) below 786433 bytes |"},
      {"bytes at the free space are no crossing", "--check -w 786432 -u bytes -c 0 D:", 0,
       "SPT DISK OK"},
      {"a bare number is MiB, as check_disk's default unit", "--check -w 1 -c 0 D:", 1,
       "SPT DISK WARNING - D: @warn 768K free (7%) below 1MiB |"},
      {"-k", "--check -k -w 769 -c 767 D:", 1,
       "SPT DISK WARNING - D: @warn 768K free (7%) below 769KiB"},
      {"-u GB", "--check -w 1 -c 0 -u GB C:", 1,
       "SPT DISK WARNING - C: @ok 10M free (100%) below 1GiB"},
      {"K", "--check -w 769K -c 1K D:", 1, "SPT DISK WARNING - D: @warn 768K free (7%) below 769K"},
      {"M", "--check -w 1M -c 0 D:", 1, "SPT DISK WARNING"},
      {"G", "--check -w 1G -c 0 C:", 1, "SPT DISK WARNING - C: @ok 10M free (100%) below 1G"},
      {"T", "--check -c 1T C:", 2, "SPT DISK CRITICAL - C: @ok 10M free (100%) below 1T"},
      {"KiB", "--check -w 768KiB -c 1KiB D:", 0, "SPT DISK OK"},
      {"MiB", "--check -c 1MiB D:", 2, "SPT DISK CRITICAL - D: @warn 768K free (7%) below 1MiB"},
      {"KB, powers of 1000", "--check -w 787KB -c 1KB D:", 1, "SPT DISK WARNING"},
      {"MB", "--check -w 1MB -c 786KB D:", 1,
       "SPT DISK WARNING - D: @warn 768K free (7%) below 1MB"},
      {"GB", "--check -c 1GB C:", 2, "SPT DISK CRITICAL"},
      {"the long options", "--check --warning=8% --critical=3% E:", 2,
       "SPT DISK CRITICAL - E: @crit 256K free (2%) below 3% |"},
      {"a full drive", "--check -w 0 -c 1 F:", 2,
       "SPT DISK CRITICAL - F: @full 0 free (0%) below 1MiB |"},
      {"the read-only drive when named", "--check R:", 0,
       "SPT DISK OK - R: @ro 10M free (100%) | '@ro'"},
      {"a path stands for its drive", "--check @warn/.", 1, "SPT DISK WARNING - D: @warn 768K"},
      {"only the types named", "--check --type=tmpfs --exclude-type=ext4", 2, "SPT DISK CRITICAL"},
      {"no drive of that type", "--check --type=nfs4", 3, "SPT DISK UNKNOWN - no drive to check\n"},
      {"bad limit", "--check -w 5Q", 3, "SPT DISK UNKNOWN - bad limit: 5Q ("},
      {"bad limit, a share", "--check -c 120%", 3, "SPT DISK UNKNOWN - bad limit: 120% ("},
      {"bad limit, a unit", "--check -c 1.5G", 3, "SPT DISK UNKNOWN - bad limit: 1.5G ("},
      {"bad limit, empty", "--check -c ''", 3, "SPT DISK UNKNOWN - bad limit:  ("},
      {"bad timeout", "--check -t 0", 3, "SPT DISK UNKNOWN - bad timeout: 0 ("},
      {"with --list", "--check --list", 3,
       "SPT DISK UNKNOWN - --check excludes --list and --json\n"},
      {"an unknown option", "--check --bogus", 3, "SPT DISK UNKNOWN - unknown option: --bogus\n"},
      {"-x leaves out by mount point or device", "--check -x @crit -x spt-3", 1,
       "SPT DISK WARNING - D: @warn 768K free (7%) below 10%; 2 drives checked |"},
      {"several paths, each with its limits", "--check -w 80% C: -w 1% -c 0% @warn/. -C E:", 2,
       "SPT DISK CRITICAL - E: @crit 256K free (2%) below 5%; 3 drives checked | '@ok'="},
      {"a drive the map has not", "--check Q:", 3, "SPT DISK UNKNOWN - no drive Q:\n"},
      {"an empty path", "--check -p '  '", 3,
       "SPT DISK UNKNOWN - an empty word names no drive or path\n"},
      {"a path naming nothing", "--check @ok/nothing", 3,
       "SPT DISK UNKNOWN - @ok/nothing: No such file or directory\n"},
      {"a path on no drive of the map", "--check @odd|dir 'n'=m", 3, "SPT DISK UNKNOWN - "},
      {"neither", "--check xyz", 3,
       "SPT DISK UNKNOWN - neither a drive nor a file or directory: xyz"},
      {"help still wins", "--check -h", 0, "Usage: spt"},
      {"and the version", "--check -V", 0, "-= SPACETAB =- Version"},
  };
  FilledMounts mounts;
  std::vector<std::string> commands;
  for (const CheckCase& c : kCases)
    commands.push_back(sptCommand(drives(mounts), c.args));
  std::string why;
  const auto runs = mounts.run(commands, why);
  if (!runs) GTEST_SKIP() << why;
  for (size_t i = 0; i < std::size(kCases); ++i) {
    const CheckCase& c = kCases[i];
    const Outcome& r = (*runs)[i];
    std::string line = c.line;
    for (size_t at; (at = line.find('@')) != std::string::npos;) {
      const size_t end = line.find_first_of(" /'", at);
      const std::string name = line.substr(at + 1, end - at - 1);
      line.replace(at, end - at, mounts.dir(name));
    }
    EXPECT_EQ(r.status, c.status) << c.name << "\n" << r.out << r.err;
    EXPECT_TRUE(r.out.starts_with(line)) << c.name << "\n" << r.out;
    if (!r.out.starts_with("Usage")) {
      EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << c.name << ": one line";
    }
    if (c.status == 3) {
      // The reason on standard error too, once.
      EXPECT_TRUE(r.err.starts_with("spt: ")) << c.name << ": " << r.err;
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.name << ": " << r.err;
    } else {
      EXPECT_EQ(r.err, "") << c.name;
    }
  }
}

TEST(Check, PerformanceDataReadsBackByTheGuidelinesGrammar) {
  FilledMounts mounts;
  const std::vector<std::string> commands = {
      sptCommand(drives(mounts), "--check -w 20% -c 1M"),
      // Without a map the named mount is its file system by its mount point: the name's "|",
      // "'" and "=" do not break the line.
      sptCommand("", "--check -c 1% @odd|dir 'n'=m"),
      "stat -f -c '%a %b %S' @ok @warn @crit @full",
  };
  std::string why;
  const auto runs = mounts.run(commands, why);
  if (!runs) GTEST_SKIP() << why;
  const auto items = performanceData((*runs)[0].out);
  ASSERT_TRUE(items) << (*runs)[0].out;
  ASSERT_EQ(items->size(), 4u) << (*runs)[0].out;
  // The free bytes as statfs counts them in the same namespace.
  std::vector<uint64_t> free;
  for (const std::string& row : linesOf((*runs)[2].out)) {
    uint64_t available = 0, blocks = 0, unit = 0;
    ASSERT_EQ(std::sscanf(row.c_str(), "%lu %lu %lu", &available, &blocks, &unit), 3) << row;
    EXPECT_EQ(blocks * unit, kSize);
    free.push_back(available * unit);
  }
  ASSERT_EQ(free.size(), 4u);
  // Labelled by their directories, the mount points.
  const std::string kLabels[] = {mounts.dir("ok"), mounts.dir("warn"), mounts.dir("crit"),
                                 mounts.dir("full")};
  int worst = 0;
  for (size_t i = 0; i < 4; ++i) {
    const PerfItem& item = (*items)[i];
    EXPECT_EQ(item.label, kLabels[i]);
    ASSERT_TRUE(item.value);
    EXPECT_EQ(uint64_t(*item.value), free[i]) << item.label;
    EXPECT_EQ(item.unit, "B");
    ASSERT_TRUE(item.warn && item.crit);
    EXPECT_EQ(*item.warn->start, double(kSize / 5)) << "20% in bytes, as a range: alert below";
    EXPECT_FALSE(item.warn->end);
    EXPECT_EQ(*item.crit->start, double(kMi));
    EXPECT_EQ(item.min, 0.0);
    EXPECT_EQ(item.max, double(kSize));
    worst = std::max(worst, item.crit->alerts(*item.value)   ? 2
                            : item.warn->alerts(*item.value) ? 1
                                                             : 0);
  }
  EXPECT_EQ(worst, (*runs)[0].status) << "the ranges say what the status says";

  const auto odd = performanceData((*runs)[1].out);
  ASSERT_TRUE(odd) << (*runs)[1].out;
  ASSERT_EQ(odd->size(), 1u) << (*runs)[1].out;
  // The name's "|" is \x7C; by its mount point when the map gave it no letter.
  const std::string shown = mounts.dir("odd\\x7Cdir 'n'=m");
  const std::string& label = (*odd)[0].label;
  EXPECT_TRUE(label == shown || (label.size() == 2 && label[1] == ':')) << label;
  EXPECT_EQ((*odd)[0].value, double(kSize));
  const std::string text = (*runs)[1].out.substr(0, (*runs)[1].out.find('|'));
  EXPECT_NE(text.find(shown + " 10M free (100%)"), std::string::npos) << text;
  EXPECT_EQ((*runs)[1].status, 0);
}

// --- Beside check_disk: the same command lines on the same mounts.

constexpr const char* kCheckDisk = "/usr/lib/nagios/plugins/check_disk";

// The labels of a line's performance data, but the inode figures: the file systems checked. Of
// the host's own mounts only "/" is kept, so that the rows look at the test's mounts.
std::set<std::string> checkedNames(const std::string& out, const std::string& ours) {
  std::set<std::string> names;
  if (const auto items = performanceData(out))
    for (const PerfItem& item : *items)
      if (!item.label.ends_with(" (inodes)") && (item.label.starts_with(ours) || item.label == "/"))
        names.insert(item.label);
  return names;
}

TEST(Check, BesideCheckDisk) {
  if (access(kCheckDisk, X_OK) != 0)
    GTEST_SKIP() << kCheckDisk
                 << " is not here (Debian's monitoring-plugins-basic, which make test-prereqs "
                    "installs): nothing to compare with";
  FilledMounts mounts;
  const std::string m = mounts.dir("");  // ends in "/"
  const auto at = [&](const std::string& name) { return quote(m + name); };
  // Beside the fixture's: a file system with no inode left, a second mount of warn's, and one
  // whose source holds a colon, as a network mount's does.
  const std::string setup = "mkdir -p " + at("ino") + " " + at("zbind") +
                            "\nmount -t tmpfs -o size=10m,nr_inodes=16 spt-ino " + at("ino") +
                            "\ni=0; while [ $i -lt 64 ]; do touch " + at("ino") +
                            "/f$i 2>/dev/null || true; i=$((i+1)); done\nmount --bind " +
                            at("warn") + " " + at("zbind") + "\nmkdir -p " + at("nfs") +
                            "\nmount -t tmpfs -o size=10m srv:/export " + at("nfs") + "\n";
  const std::string rootDevice =
      "d=$(findmnt -rno SOURCE /); [ -b \"$d\" ] || exit 99; PROGRAM -w 10% -c 5% -p \"$d\"";
  const std::string idleDevice =
      "d=; for x in /dev/loop*; do [ -b \"$x\" ] && ! grep -q \"^$x \" /proc/self/mounts && "
      "d=$x && break; done; [ -n \"$d\" ] || exit 99; PROGRAM -w 10% -c 5% -p \"$d\"";
  struct Row {
    const char* name;
    std::string command;     // PROGRAM stands for spt --check and for check_disk
    int spt, checkDisk;      // the statuses
    const char* why;         // "" when the two agree, on the status and the file systems named
    std::string onlyDisk{};  // a file system check_disk names and spt does not, by design
  };
  const std::string sel = "-r '^" + m + "(ok|warn|crit)$'";
  const Row kRows[] = {
      {"shares", "PROGRAM -w 10% -c 5% -p @ok -p @warn -p @crit", 2, 2, ""},
      {"a share, WARNING", "PROGRAM -w 10% -c 5% -p @warn", 1, 1, ""},
      {"bare numbers are MiB", "PROGRAM -w 2 -c 1 -p @warn", 2, 2, ""},
      {"-m", "PROGRAM -m -w 20 -c 15 -p @ok", 2, 2, ""},
      {"-u kB", "PROGRAM -u kB -w 1000 -c 500 -p @warn", 1, 1, ""},
      {"-u bytes", "PROGRAM -u bytes -w 300000 -c 200000 -p @crit", 1, 1, ""},
      {"-u Bytes", "PROGRAM -u Bytes -w 300000 -c 200000 -p @crit", 1, 1, ""},
      {"a bare number with decimals", "PROGRAM -u GB -w 0.5 -c 0.25 -p @ok", 2, 2, ""},
      {"inode limits", "PROGRAM -w 10% -c 5% -W 10% -K 5% -p " + at("ino"), 2, 2, ""},
      {"inode limits are not space limits", "PROGRAM -w 10% -c 5% -p " + at("ino"), 0, 0, ""},
      {"-p with -C", "PROGRAM -w 95% -c 90% -p @ok -C -w 5% -c 1% -p @crit", 1, 1, ""},
      {"-N", "PROGRAM -w 10% -c 5% -N tmpfs " + sel, 2, 2, ""},
      {"-X", "PROGRAM -w 10% -c 5% -X tmpfs " + sel, 3, 3, ""},
      {"-e", "PROGRAM -w 10% -c 5% -e -p @ok -p @crit", 2, 2, ""},
      {"-x", "PROGRAM -w 10% -c 5% -x @crit " + sel, 1, 1, ""},
      {"-x by device", "PROGRAM -w 10% -c 5% -x spt-2 " + sel, 1, 1, ""},
      {"-w alone alerts no CRITICAL", "PROGRAM -w 5% -p @crit", 1, 1, ""},
      {"-c alone alerts no WARNING", "PROGRAM -c 1% -p @warn", 0, 0, ""},
      {"-l: a source with a colon is remote", "PROGRAM -w 10% -c 5% -l -r '^" + m + "(ok|nfs)$'", 0,
       0, ""},
      {"-l: a named one too", "PROGRAM -w 10% -c 5% -l -p " + at("nfs"), 3, 3, ""},
      {"-x leaves out a named path", "PROGRAM -w 10% -c 5% -x @crit -p @ok -p @crit/.", 0, 0, ""},
      {"-x leaves out every named path", "PROGRAM -w 10% -c 5% -x spt-2 -p @crit", 3, 3, ""},
      {"-R", "PROGRAM -w 10% -c 5% -R '^" + m + "(OK|WARN)$'", 1, 1, ""},
      {"-A and -i", "PROGRAM -w 10% -c 5% -A -i '^/' -r '^" + m + "ok$'", 0, 0, ""},
      {"an expression that matches nothing", "PROGRAM -w 10% -c 5% -r '^" + m + "none$'", 3, 3, ""},
      {"-i before a selection", "PROGRAM -w 10% -c 5% -i ok", 3, 3, ""},
      {"-E", "PROGRAM -w 10% -c 5% -E -p @ok/.", 2, 2, ""},
      {"a device", rootDevice, 0, 0, ""},
      // Where the two differ by design.
      {"the boundary band", "PROGRAM -w 10 -c 5 -p @ok", 0, 1,
       "check_disk rounds 10 MiB free down to whole MiB and alerts at the limit; spt only below"},
      {"a unit on a limit", "PROGRAM -w 5G -c 1G -p @ok", 2, 0,
       "spt reads 5G as 5 GiB, as coreutils do; check_disk drops the unit: 5 MiB"},
      {"memory and pseudo file systems", "PROGRAM -w 10% -c 5% -x @odd|dir 'n'=m", 2, 2,
       "check_disk checks /dev and the like, which spt --list leaves out", "/dev"},
      {"a read-only mount", "PROGRAM -w 10% -c 5% -r '^" + m + "(ok|ro)$'", 0, 0,
       "a read-only file system is full by nature: not in spt's default set", m + "ro"},
      {"a second mount of one file system", "PROGRAM -w 10% -c 5% -r '^" + m + "(warn|zbind)$'", 1,
       1, "spt checks a file system once, by the mount point nearest the root", m + "zbind"},
      {"-E and a trailing slash", "PROGRAM -w 10% -c 5% -E -p @ok/", 0, 2,
       "spt takes a mount point written with a trailing slash for that mount point; check_disk "
       "compares the text: not found"},
      {"no limit before a path", "PROGRAM -p @crit", 2, 3,
       "spt checks a path at the defaults, 10% and 5%, where no limit is given; check_disk wants "
       "a limit before -p"},
      {"a missing path", "PROGRAM -w 10% -c 5% -p @ok/nothing", 3, 2,
       "spt: a path that names nothing is a fault of the definition, UNKNOWN; check_disk: "
       "CRITICAL, not accessible"},
      {"an unmounted device", idleDevice, 3, 0,
       "spt: no file system on it, UNKNOWN; check_disk checks /dev, where its node lies"},
  };
  std::vector<std::string> commands;
  for (const Row& row : kRows) {
    for (const std::string& program : {sptCommand("", "--check"), std::string(kCheckDisk)}) {
      std::string command = row.command;
      command.replace(command.find("PROGRAM"), 7, program);
      commands.push_back(command);
    }
  }
  std::string why;
  const auto runs = mounts.run(commands, why, setup);
  if (!runs) GTEST_SKIP() << why;
  for (size_t i = 0; i < std::size(kRows); ++i) {
    const Row& row = kRows[i];
    const Outcome &spt = (*runs)[2 * i], &disk = (*runs)[2 * i + 1];
    if (spt.status == 99 && disk.status == 99) continue;  // no such device here
    SCOPED_TRACE(std::string(row.name) + "\nspt:        " + spt.out + spt.err +
                 "check_disk: " + disk.out + disk.err);
    EXPECT_EQ(spt.status, row.spt);
    EXPECT_EQ(disk.status, row.checkDisk);
    const std::set<std::string> ours = checkedNames(spt.out, m), theirs = checkedNames(disk.out, m);
    if (std::string_view(row.why).empty()) {
      EXPECT_EQ(ours, theirs) << "the same file systems checked";
    } else if (!row.onlyDisk.empty()) {
      const std::set<std::string> all = checkedNames(disk.out, "/");
      EXPECT_TRUE(all.contains(row.onlyDisk)) << row.why;
      EXPECT_FALSE(checkedNames(spt.out, "/").contains(row.onlyDisk)) << row.why;
      for (const std::string& name : ours)
        EXPECT_TRUE(all.contains(name)) << name << ": " << row.why;
    }
  }
}

// --- Hung mounts.

// The shell words that run spt and then say its status and how long it took, in ms.
std::string timed(const std::string& command) {
  return "s=$(date +%s%N); " + command +
         " </dev/null; st=$?; e=$(date +%s%N); echo \"status $st took $(( (e - s) / 1000000 ))\"";
}

// The milliseconds that timed() reported, -1 for none.
long tookOf(const std::string& output) {
  const size_t at = output.rfind(" took ");
  return at == std::string::npos ? -1 : std::atol(output.c_str() + at + 6);
}

TEST(Check, AHungMountIsCriticalWithinTheBoundAndTheTimeout) {
  if (const auto why = whyNoHungMounts()) GTEST_SKIP() << *why;
  TempTree tree;
  const std::string ok = tree.dir("ok");
  const std::string here = "here";  // a directory of the working directory, named by a word
  tree.dir(here);
  const std::vector<std::string> hung = {tree.path("hung1"), tree.path("hung2")};
  struct Case {
    const char* name;
    std::string env, args;
    long within;  // ms; a guard against a hang, well above what the case should take
  };
  const std::string map = "SPACETAB_DRIVES=" + quote("C=" + ok + ";D=" + hung[0]);
  const std::string map2 =
      "SPACETAB_DRIVES=" + quote("C=" + ok + ";D=" + hung[0] + ";E=" + hung[1]);
  const Case kCases[] = {
      // One drive bound of 2 s.
      {"the drive bound", map, "--check", 8000},
      // Two drives hung one after another would take 4 s, and a path two questions of 2 s.
      {"a timeout below the bounds", map2, "--check -t 1", 3000},
      {"named by its path, -t 1", "", "--check -t 1 " + quote(hung[0]), 3000},
      {"named by its path, the default timeout", "", "--check " + quote(hung[0]), 12000},
      // A path into the mount is that mount, under its label, once beside the mount itself.
      {"a path into it", "", "--check -t 1 " + quote(hung[0] + "/sub"), 3000},
      {"it and a path into it", "",
       "--check -t 1 " + quote(hung[0]) + " " + quote(hung[0] + "/sub"), 3000},
      // A path into one and the default set, which holds the other: their questions go out
      // together, one bound of 2 s, where one after the other took 4 s.
      {"a path into it and the default set", "",
       "--check -p " + quote(hung[0] + "/sub") + " -C -w 10%", 3500},
      // A word asked after the deadline is not ready, never a word that names nothing.
      {"a word after the deadline", "",
       "--check -t 1 " + quote(hung[0]) + " " + quote(hung[1]) + " " + here, 3000},
  };
  for (const Case& c : kCases) {
    const ShellResult r = shell(
        withHungMounts(hung, Hang::kReadNeverAnswered,
                       "cd " + quote(tree.root()) + " && " + timed(sptCommand(c.env, c.args))));
    if (r.status == 125) GTEST_SKIP() << "no hung mount here: " << r.output;
    EXPECT_EQ(r.output.find("neither a drive nor"), std::string::npos) << c.name << r.output;
    EXPECT_NE(r.output.find("SPT DISK CRITICAL - "), std::string::npos) << c.name << r.output;
    EXPECT_NE(r.output.find(hung[0] + " not ready"), std::string::npos) << c.name << r.output;
    EXPECT_NE(r.output.find("'=U"), std::string::npos) << c.name << ": no value\n" << r.output;
    // The label the mount has when it answers, and no other for it.
    const std::string label = "'" + hung[0] + "'=U";
    EXPECT_NE(r.output.find(label), std::string::npos) << c.name << r.output;
    EXPECT_EQ(r.output.find(label), r.output.rfind(label)) << c.name << ": twice\n" << r.output;
    EXPECT_EQ(r.output.find("'" + hung[0] + "/"), std::string::npos) << c.name << r.output;
    EXPECT_NE(r.output.find("status 2 "), std::string::npos) << c.name << r.output;
    const long took = tookOf(r.output);
    EXPECT_GE(took, 0) << r.output;
    EXPECT_LT(took, c.within) << c.name;
  }
}

TEST(Check, ManyHungMountsShareTheTimeout) {
  // Five drives that never answer would take five bounds (10 s) one after another; the check's
  // timeout of 2 s holds for them together.
  if (const auto why = whyNoHungMounts()) GTEST_SKIP() << *why;
  TempTree tree;
  std::vector<std::string> hung;
  std::string map = "C=" + tree.dir("ok");
  for (const char letter : std::string("DEFGH")) {
    hung.push_back(tree.path(std::string("hung") + letter));
    map += std::string(";") + letter + "=" + hung.back();
  }
  const ShellResult r = shell(withHungMounts(
      hung, Hang::kNeverRead, timed(sptCommand("SPACETAB_DRIVES=" + quote(map), "--check -t 2"))));
  if (r.status == 125) GTEST_SKIP() << "no hung mounts here: " << r.output;
  EXPECT_NE(r.output.find("status 2 "), std::string::npos) << r.output;
  for (const std::string& dir : hung)
    EXPECT_NE(r.output.find(dir + " not ready"), std::string::npos) << dir << "\n" << r.output;
  EXPECT_NE(r.output.find("'" + tree.path("ok") + "'="), std::string::npos)
      << "the drive that answers is checked";
  const long took = tookOf(r.output);
  EXPECT_GE(took, 0) << r.output;
  EXPECT_LT(took, 6000) << "five bounds one after another would be 10 s";
}

// More file systems than letters: the default set is every file system --list shows, lettered or
// not, so that a full one past Z: is CRITICAL, and the line says how many were checked.
TEST(Check, TheDefaultSetHasMoreFileSystemsThanLetters) {
  FilledMounts mounts;
  const std::string m = mounts.dir("");
  std::string setup = "i=10; while [ $i -lt 40 ]; do mkdir -p " + quote(m) +
                      "t$i; mount -t tmpfs " + "-o size=1m spt-t$i " + quote(m) +
                      "t$i; i=$((i+1)); done\n" + "head -c 1048576 /dev/zero > " + quote(m) +
                      "t39/fill || true\n";
  const std::vector<std::string> commands = {
      sptCommand("", "--check -w 10% -c 5%"),
      sptCommand("", "--list --output=letter,directory"),
  };
  std::string why;
  const auto runs = mounts.run(commands, why, setup);
  if (!runs) GTEST_SKIP() << why;
  const Outcome &check = (*runs)[0], &list = (*runs)[1];
  const std::string last = m + "t39";
  bool lettered = true;
  for (const std::string& row : linesOf(list.out))
    if (row.ends_with(" " + last)) lettered = !row.starts_with("-");
  EXPECT_FALSE(lettered) << "the letters ran out before " << last << "\n" << list.out;
  EXPECT_EQ(check.status, 2) << check.out << check.err;
  EXPECT_NE(check.out.find(" " + last + " 0 free (0%) below 5%"), std::string::npos) << check.out;
  const auto items = performanceData(check.out);
  ASSERT_TRUE(items) << check.out;
  // Each of the test's mounts but the read-only one, once.
  std::map<std::string, int> seen;
  for (const PerfItem& item : *items)
    ++seen[item.label];
  std::vector<std::string> expected;
  for (const Mount& mount : kMounts)
    if (std::string_view(mount.options).empty()) expected.push_back(mount.name);
  for (int i = 10; i < 40; ++i)
    expected.push_back("t" + std::to_string(i));
  for (const std::string& name : expected) {
    const std::string label =
        name.starts_with("odd") ? mounts.dir("odd\\x7Cdir 'n'=m") : mounts.dir(name);
    EXPECT_EQ(seen[label], 1) << label;
  }
  EXPECT_EQ(seen[mounts.dir("ro")], 0) << "read-only: full by nature";
  EXPECT_NE(check.out.find("; " + std::to_string(items->size()) + " drives checked |"),
            std::string::npos)
      << check.out;
}

// The labels are mount points: another file system mounted in front of one moves its letter and
// leaves its label and its series as they were.
TEST(Check, LabelsStayWhenLettersMove) {
  FilledMounts mounts;
  const std::string front = mounts.dir("a-front");
  const std::vector<std::string> commands = {
      sptCommand("", "--check"),
      sptCommand("", "--list --output=letter,directory"),
      "mkdir -p " + quote(front) + " && mount -t tmpfs -o size=5m spt-front " + quote(front) +
          " && " + sptCommand("", "--check"),
      sptCommand("", "--list --output=letter,directory"),
  };
  std::string why;
  const auto runs = mounts.run(commands, why);
  if (!runs) GTEST_SKIP() << why;
  const auto before = performanceData((*runs)[0].out), after = performanceData((*runs)[2].out);
  ASSERT_TRUE(before && after) << (*runs)[0].out << (*runs)[2].out;
  const auto letterOf = [&](const std::string& table, const std::string& dir) {
    for (const std::string& row : linesOf(table))
      if (row.ends_with(" " + dir)) return row.substr(0, 2);
    return std::string();
  };
  const std::string warn = mounts.dir("warn");
  ASSERT_NE(letterOf((*runs)[1].out, warn), "");
  EXPECT_NE(letterOf((*runs)[1].out, warn), letterOf((*runs)[3].out, warn))
      << "the mount in front moved the letter\n"
      << (*runs)[1].out << (*runs)[3].out;
  std::map<std::string, double> was;
  for (const PerfItem& item : *before)
    was[item.label] = item.value.value_or(-1);
  size_t kept = 0;
  for (const PerfItem& item : *after) {
    EXPECT_TRUE(item.label.starts_with("/")) << item.label << ": a mount point, not a letter";
    if (!was.contains(item.label)) continue;
    ++kept;
    if (item.label.starts_with(mounts.dir(""))) {
      EXPECT_EQ(item.value.value_or(-1), was[item.label]) << item.label << ": the same series";
    }
  }
  EXPECT_EQ(kept, before->size()) << "every label of before is there after";
  EXPECT_EQ(after->size(), before->size() + 1);
  EXPECT_TRUE(was.contains(warn));
}

TEST(Check, BesideCheckDiskOnAMountThatNeverAnswers) {
  if (access(kCheckDisk, X_OK) != 0)
    GTEST_SKIP() << kCheckDisk << " is not here (monitoring-plugins-basic): nothing to compare";
  if (const auto why = whyNoHungMounts()) GTEST_SKIP() << *why;
  TempTree tree;
  const std::string hung = tree.path("hung");
  // check_disk's own -t 2 does not end it: it is still waiting when it is killed after 6 s.
  const std::string both = timed(sptCommand("", "--check -t 2 -p " + quote(hung))) + "; " +
                           timed("timeout -s KILL 6 " + std::string(kCheckDisk) +
                                 " -t 2 -w 10% -c 5% -p " + quote(hung));
  const ShellResult r = shell(withHungMounts({hung}, Hang::kNeverRead, both));
  if (r.status == 125) GTEST_SKIP() << "no hung mount here: " << r.output;
  const std::vector<std::string> lines = linesOf(r.output);
  ASSERT_GE(lines.size(), 2u) << r.output;
  const auto first = std::find_if(lines.begin(), lines.end(),
                                  [](const std::string& l) { return l.starts_with("status "); });
  ASSERT_NE(first, lines.end()) << r.output;
  // Named by the mount the path is, with its letter: "E: /tmp/.../hung not ready".
  EXPECT_NE(r.output.find("SPT DISK CRITICAL - "), std::string::npos) << r.output;
  EXPECT_NE(r.output.find(" " + hung + " not ready"), std::string::npos) << r.output;
  EXPECT_TRUE(first->starts_with("status 2 ")) << r.output;
  EXPECT_LT(tookOf(*first), 5000) << "within the timeout";
  // check_disk either ends on its own timeout (3, UNKNOWN) or is still hanging when killed.
  const std::string& last = lines.back();
  EXPECT_TRUE(last.starts_with("status 137 ") || last.starts_with("status 3 ") ||
              last.starts_with("status 2 "))
      << r.output;
}

// --- The environment's faults are UNKNOWN too.

TEST(Check, FaultsOfTheEnvironmentAreUnknown) {
  TempTree tree;
  tree.file("bad.pc", "[machine]\ncpu = 9\n");
  tree.file("good.pc", std::string(kFixedPc));
  struct Case {
    const char* name;
    std::string env, args;
    int status;
    std::string out;
  };
  const Case kCases[] = {
      {"a bad profile", "SPACETAB_MACHINE=bad.pc", "--check", 3, "SPT DISK UNKNOWN - bad.pc:2: "},
      {"a bad entry in SPACETAB_DRIVES", "SPACETAB_DRIVES='C=/;7=/x'", "--check", 3,
       "SPT DISK UNKNOWN - faulty entries in SPACETAB_DRIVES\n"},
      {"a simulated PC's drive", "SPACETAB_MACHINE=good.pc", "--check -c 100K C:", 0,
       "SPT DISK OK - C: 121K free (61%) | 'C:'=123456B;;102400:;0;200000\n"},
      {"and below a limit", "SPACETAB_MACHINE=good.pc", "--check -w 50% C:", 0, "SPT DISK OK"},
      {"its drives by default, labelled by letter", "SPACETAB_MACHINE=good.pc", "--check -m -c 1",
       2, "SPT DISK CRITICAL - C: 121K free (61%) below 1MiB | 'C:'=123456B;;1048576:;0;"},
  };
  for (const Case& c : kCases) {
    const ShellResult r =
        shell("{ cd " + quote(tree.root()) + " && " + std::string(kHangGuard) +
              sptCommand(c.env, c.args) + " </dev/null 2>" + quote(tree.path("err")) + "; }");
    EXPECT_EQ(r.status, c.status) << c.name << r.output;
    EXPECT_TRUE(r.output.starts_with(c.out)) << c.name << "\n" << r.output;
    if (c.status == 3) {
      EXPECT_NE(readFile(tree.path("err")), "") << c.name;
    }
  }
}

// --- --list's options against df on the same mounts.

// The rows of a table whose first field is one of the mounts, by that field; the other fields
// as they stand, blanks between them.
// A table's rows as their fields, blanks between them.
std::vector<std::string> fieldsOf(const std::string& row) {
  std::vector<std::string> out;
  for (size_t at = 0; (at = row.find_first_not_of(' ', at)) != std::string::npos;) {
    const size_t end = std::min(row.find(' ', at), row.size());
    out.push_back(row.substr(at, end - at));
    at = end;
  }
  return out;
}

std::map<std::string, std::vector<std::string>> rowsOfMounts(const std::string& table,
                                                             const FilledMounts& mounts) {
  std::map<std::string, std::vector<std::string>> out;
  for (const std::string& row : linesOf(table)) {
    const std::vector<std::string> fields = fieldsOf(row);
    if (fields.empty()) continue;
    for (const Mount& m : kMounts)
      if (fields[0] == mounts.dir(m.name)) out[fields[0]] = fields;
  }
  return out;
}

TEST(ListOptions, AgainstDfOnTheSameMounts) {
  FilledMounts mounts;
  const std::string columns = "--output=target,fstype,size,used,avail,pcent";
  const std::string three = "@ok @warn @crit";
  const std::vector<std::string> commands = {
      sptCommand("", "--list -t tmpfs " + columns),
      "df -h -t tmpfs " + columns,
      sptCommand("", "--list --exclude-type=tmpfs " + columns),
      "df -h -x tmpfs " + columns,
      sptCommand("SPACETAB_DRIVES=" + quote("C=" + mounts.dir("ok") + ";D=" + mounts.dir("warn") +
                                            ";E=" + mounts.dir("crit")),
                 "--list --total --output=size,used,avail,pcent"),
      "df -h --total --output=size,used,avail,pcent " + three,
      sptCommand("", "--json --type=tmpfs"),
      sptCommand("", "--list -t tmpfs -x tmpfs"),
  };
  std::string why;
  const auto runs = mounts.run(commands, why);
  if (!runs) GTEST_SKIP() << why;
  for (const Outcome& r : *runs)
    if (&r != &runs->back()) {
      EXPECT_EQ(r.status, 0) << r.out << r.err;
    }

  // -t: every mount, each with df's figures.
  const auto spt = rowsOfMounts((*runs)[0].out, mounts);
  const auto df = rowsOfMounts((*runs)[1].out, mounts);
  // Each but the one whose name holds blanks, which a row's fields cannot tell apart.
  EXPECT_EQ(spt.size(), std::size(kMounts) - 1) << (*runs)[0].out;
  EXPECT_EQ(spt, df) << (*runs)[0].out << (*runs)[1].out;
  EXPECT_TRUE(linesOf((*runs)[0].out)[0].starts_with("Directory")) << "our own headings";

  // -x: none of them, in either.
  EXPECT_TRUE(rowsOfMounts((*runs)[2].out, mounts).empty()) << (*runs)[2].out;
  EXPECT_TRUE(rowsOfMounts((*runs)[3].out, mounts).empty()) << (*runs)[3].out;
  for (const std::string& row : linesOf((*runs)[2].out))
    EXPECT_EQ(row.find(" tmpfs "), std::string::npos) << row;

  // --total: the last rows agree.
  const std::vector<std::string> ours = linesOf((*runs)[4].out), theirs = linesOf((*runs)[5].out);
  ASSERT_EQ(ours.size(), 5u) << (*runs)[4].out;
  ASSERT_FALSE(theirs.empty());
  EXPECT_EQ(fieldsOf(ours.back()), fieldsOf(theirs.back())) << (*runs)[4].out << (*runs)[5].out;

  // --json keeps to the type too.
  EXPECT_NE((*runs)[6].out.find("\"type\": \"tmpfs\""), std::string::npos);
  EXPECT_EQ((*runs)[6].out.find("\"type\": \"ext4\""), std::string::npos);
  // Nothing left to list.
  EXPECT_EQ(runs->back().status, 2);
  EXPECT_EQ(runs->back().err, "spt: no drive to list\n");
}

std::vector<std::string> slice(const std::vector<std::string>& fields, size_t from, size_t count) {
  if (fields.size() < from + count) return {};
  return {fields.begin() + ptrdiff_t(from), fields.begin() + ptrdiff_t(from + count)};
}

TEST(ListOptions, InodesAllTotalAndSourcesAgainstDf) {
  FilledMounts mounts;
  const std::string ok = mounts.dir("ok"), bind = mounts.dir("zbind"), hidden = mounts.dir("zhid");
  // A bind mount of ok, and a tmpfs hidden by a later one on the same point.
  const std::string setup = "mkdir -p " + quote(bind) + " " + quote(hidden) + "\nmount --bind " +
                            quote(ok) + " " + quote(bind) +
                            "\nmount -t tmpfs -o size=1m spt-under " + quote(hidden) +
                            "\nmount -t tmpfs -o size=2m spt-over " + quote(hidden) + "\n";
  // Three drives on two file systems: E: is C:'s by the bind mount.
  const std::string threeOnTwo =
      "SPACETAB_DRIVES=" + quote("C=" + ok + ";D=" + mounts.dir("warn") + ";E=" + bind);
  enum class Compare {
    kRowsByTarget,  // the rows of the mounts, field by field, the target first in both
    kInodeRows,     // spt -i's figures (fields 5-8) against df -i's (2-5), by target
    kLastRow,       // the total rows' figures, from the field given on
    kAll,           // as many rows; the rows of ok, its bind mount and the hidden pair alike
  };
  struct Case {
    const char* name;
    std::string spt, df;
    Compare compare;
    size_t ours = 0, theirs = 0;  // kLastRow: the first figure field of each total row
  };
  const Case kCases[] = {
      {"df -i", sptCommand("", "--list -i -t tmpfs"), "df -i -t tmpfs", Compare::kInodeRows},
      {"df --output, the inode fields and the source",
       sptCommand("", "--list -t tmpfs --output=target,itotal,iused,iavail,ipcent,source"),
       "df -t tmpfs --output=target,itotal,iused,iavail,ipcent,source", Compare::kRowsByTarget},
      {"df --output under our names",
       sptCommand("", "--list -t tmpfs --output=directory,inodes,iused,ifree,iuse%,source"),
       "df -t tmpfs --output=target,itotal,iused,iavail,ipcent,source", Compare::kRowsByTarget},
      {"df --total: each file system once",
       sptCommand(threeOnTwo, "--list --total --output=size,used,avail,pcent"),
       "df -h --total --output=size,used,avail,pcent @ok @warn", Compare::kLastRow, 0, 0},
      {"df -i --total likewise", sptCommand(threeOnTwo, "--list -i --total"),
       "df -i --total @ok @warn", Compare::kLastRow, 4, 1},
      {"df -a", sptCommand("", "--list -a --output=target,size,used,avail,pcent"),
       "df -ha --output=target,size,used,avail,pcent", Compare::kAll},
  };
  std::vector<std::string> commands;
  for (const Case& c : kCases) {
    commands.push_back(c.spt);
    commands.push_back(c.df);
  }
  commands.push_back(sptCommand("", "--list -a"));
  std::string why;
  const auto runs = mounts.run(commands, why, setup);
  if (!runs) GTEST_SKIP() << why;
  for (size_t i = 0; i < std::size(kCases); ++i) {
    const Case& c = kCases[i];
    const Outcome &spt = (*runs)[2 * i], &df = (*runs)[2 * i + 1];
    SCOPED_TRACE(std::string(c.name) + "\n" + spt.out + spt.err + "--- df:\n" + df.out + df.err);
    ASSERT_EQ(spt.status, 0);
    ASSERT_EQ(df.status, 0);
    const std::vector<std::string> ours = linesOf(spt.out), theirs = linesOf(df.out);
    switch (c.compare) {
      case Compare::kRowsByTarget: {
        const auto rows = rowsOfMounts(spt.out, mounts);
        EXPECT_EQ(rows.size(), std::size(kMounts) - 1) << "every mount but the one with blanks";
        EXPECT_EQ(rows, rowsOfMounts(df.out, mounts));
        break;
      }
      case Compare::kInodeRows: {
        std::map<std::string, std::vector<std::string>> a, b;
        for (const std::string& row : ours)
          if (const auto f = fieldsOf(row); f.size() == 9) a[f[1]] = slice(f, 4, 4);
        for (const std::string& row : theirs)
          if (const auto f = fieldsOf(row); f.size() == 6) b[f[5]] = slice(f, 1, 4);
        for (const Mount& m : kMounts) {
          if (std::string_view(m.name).find(' ') != std::string_view::npos) continue;
          ASSERT_TRUE(a.contains(mounts.dir(m.name))) << m.name;
          EXPECT_EQ(a[mounts.dir(m.name)], b[mounts.dir(m.name)]) << m.name;
        }
        break;
      }
      case Compare::kLastRow:
        ASSERT_FALSE(ours.empty() || theirs.empty());
        EXPECT_EQ(ours.size(), 5u) << "a header, three drives, the total";
        EXPECT_EQ(slice(fieldsOf(ours.back()), c.ours, 4),
                  slice(fieldsOf(theirs.back()), c.theirs, 4));
        EXPECT_FALSE(slice(fieldsOf(ours.back()), c.ours, 4).empty());
        break;
      case Compare::kAll: {
        EXPECT_EQ(ours.size(), theirs.size()) << "every mount of the table, in both";
        const auto rowsAt = [&](const std::vector<std::string>& table) {
          std::vector<std::vector<std::string>> out;
          for (const std::string& row : table) {
            const std::vector<std::string> f = fieldsOf(row);
            if (!f.empty() && (f[0] == ok || f[0] == bind || f[0] == hidden))
              out.push_back(slice(f, 0, 5));
          }
          std::sort(out.begin(), out.end());
          return out;
        };
        EXPECT_EQ(rowsAt(ours).size(), 4u);
        EXPECT_EQ(rowsAt(ours), rowsAt(theirs));
        break;
      }
    }
  }
  // The reasons of --all, in the last column.
  const std::vector<std::string> all = linesOf(runs->back().out);
  const auto rowOf = [&](const std::string& dir, const std::string& reason) {
    return std::any_of(all.begin(), all.end(), [&](const std::string& row) {
      return row.starts_with("-      " + dir + " ") && row.ends_with("  " + reason);
    });
  };
  EXPECT_TRUE(rowOf(bind, "same file system as " + ok)) << runs->back().out;
  EXPECT_TRUE(rowOf(hidden, "hidden by a later mount on it, not asked")) << runs->back().out;
  EXPECT_TRUE(rowOf("/proc", "pseudo file system")) << runs->back().out;
  EXPECT_NE(all.at(0).find("Use%  Source "), std::string::npos) << all.at(0);
  EXPECT_TRUE(all.at(0).ends_with("  Left out")) << all.at(0);
}

TEST(ListOptions, OnATerminalLongNamesAreShortenedInTheMiddle) {
  if (!installed("tmux")) GTEST_SKIP() << "tmux is not installed";
  TempTree tree;
  const std::string longName = tree.dir(std::string(70, 'a') + "/" + std::string(20, 'z'));
  const std::string env = "SPACETAB_DRIVES=" + quote("C=" + longName);
  SptPane pane;
  ASSERT_TRUE(pane.run(10, 60, tree.root(), env, "--list"));
  ASSERT_EQ(pane.status(), 0) << pane.standardError();
  std::vector<std::string> rows = pane.rows();
  // The pane's own probe after spt's output: a line one longer than the pane, so that a wrap
  // shows; it is not spt's.
  while (!rows.empty() &&
         (rows.back().empty() || rows.back().find_first_not_of("XY") == std::string::npos))
    rows.pop_back();
  std::string shown;
  for (const std::string& row : rows)
    shown += row + "\n";
  ASSERT_EQ(rows.size(), 2u) << "no line ran past the pane's 60 columns and wrapped:\n" << shown;
  // With the source column too, the directory gets less than its heading's width.
  EXPECT_TRUE(rows[1].starts_with("C:     " + longName.substr(0, 3))) << rows[1];
  EXPECT_NE(rows[1].find("\xE2\x80\xA6" + std::string(3, 'z') + " "), std::string::npos)
      << "the end of the name is kept: " << rows[1];
  // The figures are whole; the source after them is shortened too.
  const std::vector<std::string> fields = fieldsOf(rows[1]);
  ASSERT_GE(fields.size(), 2u) << rows[1];
  EXPECT_TRUE(fields[fields.size() - 2].ends_with("%")) << "the figures are whole: " << rows[1];
  // In a pipe the name stays whole.
  const ShellResult piped = shell(sptCommand(env, "--list") + " | cat");
  EXPECT_NE(piped.output.find(longName), std::string::npos) << piped.output;
}

}  // namespace
}  // namespace spt::test
