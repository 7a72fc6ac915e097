// The built spt's --list with df's options beside the real df, on tmpfs mounts of known sizes in
// a private mount namespace of the test's own: the figures, headings and rounding of -h, -H, -k,
// -B and -P, -l's rule (a source with ":" is remote), --sort, and --json's use_percent.
#include <unistd.h>

#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/spt_pane.h"
#include "support/shell.h"
#include "support/temp_tree.h"

namespace spt::test {
namespace {

// A tmpfs of the fixture: its name under the tree, its source, size and the bytes written to it.
struct Mount {
  const char* name;
  const char* source;
  const char* size;
  uint64_t fill;
};
constexpr Mount kMounts[] = {
    {"a", "spt-a", "5000k", 1234 * 1024}, {"b", "spt-b", "500k", 12 * 1024},
    {"c", "srv:/export", "3g", 0},  // remote by df's rule: its source names a host
    {"d", "spt-d", "10m", 7'777'777},     {"e", "spt-e", "1m", 1000 * 1024},
};

struct Outcome {
  int status = -1;
  std::string out;
};

// Runs each shell command in one private mount namespace holding the mounts; nullopt with the
// reason when they cannot be made.
std::optional<std::vector<Outcome>> runBeside(const TempTree& tree,
                                              const std::vector<std::string>& commands,
                                              std::string& why) {
  if (geteuid() != 0 || !installed("unshare") || !installed("df")) {
    why = "needs root, unshare and df";
    return std::nullopt;
  }
  std::string script = "set -e\n";
  for (const Mount& m : kMounts) {
    const std::string d = quote(tree.path(std::string("m/") + m.name));
    script += "mkdir -p " + d + "\nmount -t tmpfs -o size=" + m.size + " " + quote(m.source) + " " +
              d + "\n";
    if (m.fill > 0) script += "head -c " + std::to_string(m.fill) + " /dev/zero >" + d + "/f\n";
  }
  script += "set +e\ncd " + quote(tree.root()) + "\n";
  for (size_t i = 0; i < commands.size(); ++i) {
    const std::string n = tree.path("run" + std::to_string(i));
    script += std::string(kHangGuard) + commands[i] + " </dev/null >" + quote(n + ".out") +
              " 2>&1; echo $? >" + quote(n + ".status") + "\n";
  }
  const ShellResult made =
      shell("unshare -m --propagation private sh -c " + quote(script) + " 2>&1");
  if (made.status != 0) {
    why = "no tmpfs of our own here: " + made.output;
    return std::nullopt;
  }
  std::vector<Outcome> runs;
  for (size_t i = 0; i < commands.size(); ++i) {
    const std::string n = tree.path("run" + std::to_string(i));
    runs.push_back({std::atoi(readFile(n + ".status").c_str()), readFile(n + ".out")});
  }
  return runs;
}

// Each case's spt --list and df (their options in a pair), of the tmpfs mounts only, one after
// the other: spt's outcome at 2 i, df's at 2 i + 1.
std::optional<std::vector<Outcome>> listsBesideDf(
    const TempTree& tree, std::span<const std::pair<std::string, std::string>> cases,
    std::string& why) {
  std::vector<std::string> commands;
  for (const auto& [ours, theirs] : cases) {
    commands.push_back(sptCommand("", "--list -t tmpfs " + ours));
    commands.push_back("df -t tmpfs " + theirs);
  }
  return runBeside(tree, commands, why);
}

std::vector<std::string> fieldsOf(const std::string& row) {
  std::istringstream in(row);
  std::vector<std::string> fields;
  for (std::string field; in >> field;)
    fields.push_back(field);
  return fields;
}

// The header's fields and the rows of the fixture's mounts by the field that names the mount
// point (the last with df -P's layout).
struct Table {
  std::vector<std::string> header;
  std::map<std::string, std::vector<std::string>> rows;
};
Table tableOf(const std::string& text, const std::string& root, size_t targetField) {
  Table table;
  const std::vector<std::string> lines = linesOf(text);
  if (lines.empty()) return table;
  table.header = fieldsOf(lines[0]);
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::vector<std::string> f = fieldsOf(lines[i]);
    const size_t at = targetField == SIZE_MAX ? f.size() - 1 : targetField;
    if (at < f.size() && f[at].starts_with(root + "/m/")) table.rows[f[at]] = f;
  }
  return table;
}

TEST(DfOptions, PortableTablesAreDfsFieldForField) {
  TempTree tree;
  // spt's options, df's for the same table.
  const std::pair<std::string, std::string> kCases[] = {
      {"-P", "-P"},
      {"-P -H", "-P -H"},
      {"-P --si", "-P --si"},
      {"-P -h", "-P -h"},
      {"-P -k", "-Pk"},
      {"-P -B 1M", "-P -B 1M"},
      {"-P -B1", "-P -B1"},
      {"-P --block-size=1500", "-P --block-size=1500"},
      {"-P -B MiB", "-P -B MiB"},
      {"-P -B KB", "-P -B KB"},
      {"-P -h -k", "-P -h -k"},  // the last unit counts
      {"-P -k -H", "-P -k -H"},
      {"-PT", "-PT"},
      {"-Pi", "-Pi"},
      {"-Pl", "-Pl"},
      {"-P -l -H", "-P -l -H"},
  };
  std::string why;
  const auto runs = listsBesideDf(tree, kCases, why);
  if (!runs) GTEST_SKIP() << why;
  for (size_t i = 0; i < std::size(kCases); ++i) {
    const Outcome &spt = (*runs)[2 * i], &df = (*runs)[2 * i + 1];
    SCOPED_TRACE(kCases[i].first + "\n" + spt.out + "--- df:\n" + df.out);
    ASSERT_EQ(spt.status, 0);
    ASSERT_EQ(df.status, 0);
    const Table ours = tableOf(spt.out, tree.root(), SIZE_MAX);
    const Table theirs = tableOf(df.out, tree.root(), SIZE_MAX);
    EXPECT_EQ(ours.header, theirs.header);
    const bool local = kCases[i].first.find("-Pl") != std::string::npos ||
                       kCases[i].first.find("-l ") != std::string::npos;
    EXPECT_EQ(ours.rows.size(), local ? std::size(kMounts) - 1 : std::size(kMounts));
    EXPECT_EQ(ours.rows, theirs.rows);
    EXPECT_EQ(ours.rows.contains(tree.path("m/c")), !local) << "srv:/export is remote";
  }
}

TEST(DfOptions, TheUsualColumnsAndOutputInDfsUnits) {
  TempTree tree;
  const std::string kOutput = "--output=target,size,used,avail,pcent";
  const std::pair<std::string, std::string> kCases[] = {
      {"-k " + kOutput, "-k " + kOutput},
      {"-B 1M " + kOutput, "-B 1M " + kOutput},
      {"-B1 " + kOutput, "-B1 " + kOutput},
      {"-H " + kOutput, "-H " + kOutput},
      {"-B 2k " + kOutput, "-B 2k " + kOutput},
      {"-B M " + kOutput, "-B M " + kOutput},
      {"-h --output=target,itotal,iused,iavail,ipcent",
       "-h --output=target,itotal,iused,iavail,ipcent"},
      {"-hT", "-hT"},
      {"-k", "-k"},
  };
  std::string why;
  const auto runs = listsBesideDf(tree, kCases, why);
  if (!runs) GTEST_SKIP() << why;
  for (size_t i = 0; i < std::size(kCases); ++i) {
    const Outcome &spt = (*runs)[2 * i], &df = (*runs)[2 * i + 1];
    SCOPED_TRACE(kCases[i].first + "\n" + spt.out + "--- df:\n" + df.out);
    ASSERT_EQ(spt.status, 0);
    ASSERT_EQ(df.status, 0);
    if (kCases[i].first.find("--output") != std::string::npos) {
      // --output: the same columns in both, the mount point first; "Mounted on" is two fields.
      const Table ours = tableOf(spt.out, tree.root(), 0);
      const Table theirs = tableOf(df.out, tree.root(), 0);
      ASSERT_EQ(ours.rows.size(), std::size(kMounts));
      EXPECT_EQ(ours.rows, theirs.rows);
      ASSERT_FALSE(ours.header.empty());
      EXPECT_EQ(std::vector(ours.header.begin() + 1, ours.header.end()),
                std::vector(theirs.header.begin() + 2, theirs.header.end()));
      continue;
    }
    // The usual columns: Drive Directory Type Label <figures> Use% Source against df's
    // Filesystem [Type] <figures> Use% Mounted on; with -k df's heading 1K-blocks.
    const bool typed = kCases[i].first == "-hT";
    const Table ours = tableOf(spt.out, tree.root(), 1);
    const Table theirs = tableOf(df.out, tree.root(), SIZE_MAX);
    ASSERT_EQ(ours.rows.size(), std::size(kMounts));
    const size_t first = typed ? 2 : 1;  // df's first figure
    for (const auto& [target, row] : ours.rows) {
      ASSERT_EQ(row.size(), 9u) << target;
      ASSERT_TRUE(theirs.rows.contains(target)) << target;
      const std::vector<std::string>& df = theirs.rows.at(target);
      EXPECT_EQ(std::vector(row.begin() + 4, row.begin() + 8),
                std::vector(df.begin() + ptrdiff_t(first), df.begin() + ptrdiff_t(first) + 4))
          << target;
      EXPECT_EQ(row[8], df[0]) << "the source is df's Filesystem";
      if (typed) {
        EXPECT_EQ(row[2], df[1]);
      }
    }
    ASSERT_EQ(ours.header.size(), 9u);
    EXPECT_EQ(std::vector(ours.header.begin() + 4, ours.header.begin() + 8),
              std::vector(theirs.header.begin() + ptrdiff_t(first),
                          theirs.header.begin() + ptrdiff_t(first) + 4));
  }
}

TEST(DfOptions, UsePercentAndTheSortBesideDf) {
  TempTree tree;
  const std::vector<std::string> commands = {
      sptCommand("", "--json -t tmpfs"),
      "df -t tmpfs --output=target,pcent",
      sptCommand("", "--list -t tmpfs --sort=avail --output=target,avail"),
      sptCommand("", "--json -t tmpfs -l --sort=use%"),
  };
  std::string why;
  const auto runs = runBeside(tree, commands, why);
  if (!runs) GTEST_SKIP() << why;
  SCOPED_TRACE((*runs)[1].out + (*runs)[2].out);
  for (const Outcome& run : *runs)
    ASSERT_EQ(run.status, 0) << run.out;
  const Table df = tableOf((*runs)[1].out, tree.root(), 0);
  const nlohmann::json doc = nlohmann::json::parse((*runs)[0].out);
  size_t compared = 0;
  for (const nlohmann::json& d : doc["drives"]) {
    const std::string dir = d["directory"];
    if (!df.rows.contains(dir)) continue;
    ++compared;
    EXPECT_EQ(std::to_string(d["use_percent"].get<int>()) + "%", df.rows.at(dir)[1]) << dir;
    // The bar's share stays free / size, beside it.
    EXPECT_DOUBLE_EQ(
        d["percent_free"].get<double>(),
        double(d["free_bytes"].get<uint64_t>()) / double(d["total_bytes"].get<uint64_t>()) * 100.0);
  }
  EXPECT_EQ(compared, std::size(kMounts));
  // Ascending by what is available: e (nearly full), b, d, a, c (3 GiB).
  std::string order;
  for (const std::string& line : linesOf((*runs)[2].out))
    if (line.starts_with(tree.path("m/"))) order += line[tree.path("m/").size()];
  EXPECT_EQ(order, "ebdac");
  // By use%, the remote one left out: the emptiest first.
  order.clear();
  const nlohmann::json sorted = nlohmann::json::parse((*runs)[3].out);
  for (const nlohmann::json& d : sorted["drives"]) {
    const std::string dir = d["directory"];
    if (dir.starts_with(tree.path("m/"))) order += dir.back();
  }
  EXPECT_EQ(order, "bade");
}

}  // namespace
}  // namespace spt::test
