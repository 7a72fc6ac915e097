// The built spt asked about paths as df is asked, with the automatic map, in a private mount
// namespace of the test's own: thirty small tmpfs (the last ones past Z:), one left out of the
// map under /dev/shm, a bind mount and an over-mount, a symbolic link, a file, a word of the
// working directory, a missing name, and the working directory on a file system without a
// letter. Every answer must name the file system the kernel uses for the path, never another.
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/spt_pane.h"
#include "support/hung_mounts.h"
#include "support/shell.h"
#include "support/temp_tree.h"

namespace spt::test {
namespace {

constexpr int kMounts = 30;
constexpr uint64_t kMiB = 1 << 20;

// The size of tmpfs number i (m/t00 .. m/t29): all different, so that a figure names its mount.
uint64_t sizeOf(int i) {
  return uint64_t(i + 1) * kMiB;
}

std::string mountName(int i) {
  return std::string("m/t") + char('0' + i / 10) + char('0' + i % 10);
}

// One run of spt in the namespace: from a directory of the tree ("" its root, "LEFT" the
// left-out tmpfs), with the arguments ("LEFT" and "TREE" stand for those directories).
struct Asked {
  const char* name;
  const char* workDir;
  const char* arguments;
  const char* dfPath;  // the path for df to answer too ("" for none)
};

const Asked kAsked[] = {
    {"All", "", "--json", ""},
    {"LeftOutList", "", "--list LEFT", "LEFT"},
    {"LeftOutJson", "", "--json LEFT/", "LEFT"},
    {"LeftOutScreen", "", "LEFT", ""},
    {"PastZJson", "", "--json m/t29", "m/t29"},
    {"PastZDot", "m/t29", "--json .", "."},
    {"PastZScreen", "", "m/t29", ""},
    {"LinkToAMount", "", "--json link5", "link5"},
    {"LinkToTheLeftOut", "", "--json linkleft", "linkleft"},
    {"AFile", "", "--json m/t03/file", "m/t03/file"},
    {"AWord", "m", "--json t04", "t04"},
    {"AWordOnTheScreen", "m", "t04", ""},
    {"ABindMount", "", "--json b/i/n/d6", "b/i/n/d6"},
    {"AnOverMount", "", "--json m/t07", "m/t07"},
    {"Missing", "", "./m/nothing", ""},  // m/nothing on the screen is the DOS tail M/
    {"MissingListed", "", "--json m/nothing", ""},
    {"WorkingPastZ", "m/t29", "", ""},
    {"WorkingPastZJson", "m/t29", "--json", ""},
    {"WorkingLeftOutJson", "LEFT", "--json", ""},
};

struct Outcome {
  int status = -1;
  std::string out, err;
  std::string dfTarget;
  uint64_t dfSize = 0;
};

class PathsInANamespace : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0 || !installed("unshare")) GTEST_SKIP() << "needs root and unshare";
    if (!std::filesystem::is_directory("/dev/shm")) GTEST_SKIP() << "no /dev/shm";
    left_ = "/dev/shm/spt-left-" + std::filesystem::path(tree_.root()).filename().string();
    std::string script = "set -u\ncd " + quote(tree_.root()) + " || exit 125\n";
    for (int i = 0; i < kMounts; ++i)
      script += "mkdir -p " + mountName(i) + " && mount -t tmpfs -o size=" + std::to_string(i + 1) +
                "m spt-t" + std::to_string(i) + " " + mountName(i) + " || exit 125\n";
    // Over t07, a mount of 50 MiB hides the first; b/i/n/d6, further from the root than
    // m/t06, shows t06's file system a second time.
    script += "mount -t tmpfs -o size=50m spt-over m/t07 || exit 125\n";
    script += "mkdir -p b/i/n/d6 out && mount --bind m/t06 b/i/n/d6 || exit 125\n";
    script += "mkdir -p " + quote(left_) + " && mount -t tmpfs -o size=3m spt-left " +
              quote(left_) + " || exit 125\n";
    script += "ln -s m/t05 link5 && ln -s " + quote(left_) + " linkleft && echo x >m/t03/file\n";
    for (const Asked& a : kAsked) {
      const std::string dir = std::string(a.workDir) == "LEFT" ? left_ : tree_.path(a.workDir);
      const std::string out = tree_.path("out/") + a.name;
      script += "(cd " + quote(dir) + " && " + std::string(kHangGuard) +
                sptCommand("", substituted(a.arguments)) + " </dev/null >" + quote(out + ".out") +
                " 2>" + quote(out + ".err") + "; echo $? >" + quote(out + ".status");
      if (*a.dfPath)
        script += " && df -B1 --output=target,size " + quote(substituted(a.dfPath)) +
                  " | tail -n 1 >" + quote(out + ".df");
      script += ")\n";
    }
    script += "umount " + quote(left_) + "; rmdir " + quote(left_) + "\n";
    const ShellResult result =
        shell("unshare -m --propagation private sh -c " + quote(script) + " 2>&1");
    std::error_code ec;
    std::filesystem::remove(left_, ec);
    if (result.status == 125) GTEST_SKIP() << "no tmpfs of our own here: " << result.output;
    ASSERT_EQ(result.status, 0) << result.output;
    for (const Asked& a : kAsked) {
      const std::string out = tree_.path("out/") + a.name;
      Outcome& o = outcomes_[a.name];
      o.status = std::atoi(readFile(out + ".status").c_str());
      o.out = readFile(out + ".out");
      o.err = readFile(out + ".err");
      const std::string df = readFile(out + ".df");
      const size_t blank = df.find_last_of(' ');
      if (blank != std::string::npos) {
        o.dfTarget = df.substr(0, df.find_last_not_of(' ', blank) + 1);
        o.dfSize = std::stoull(df.substr(blank + 1));
      }
    }
    // Which letter each directory got, as the whole listing says.
    const nlohmann::json all = nlohmann::json::parse(outcomes_["All"].out);
    for (const nlohmann::json& row : all["drives"])
      letters_[row["directory"]] = row["letter"];
  }

  std::string substituted(std::string text) const {
    for (const auto& [word, value] :
         {std::pair<std::string, std::string>{"LEFT", left_}, {"TREE", tree_.root()}}) {
      for (size_t at; (at = text.find(word)) != std::string::npos;)
        text.replace(at, word.size(), value);
    }
    return text;
  }

  // The one row of a listing, checked against the mount it must name: its directory, letter
  // (as the whole listing gives it), type and size, and df's answer for the same path.
  void expectTheRowOf(const char* name, const std::string& dir, uint64_t size,
                      bool dfNamesIt = true) {
    SCOPED_TRACE(name);
    const Outcome& o = outcomes_.at(name);
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, "");
    const nlohmann::json doc = nlohmann::json::parse(o.out);
    ASSERT_EQ(doc["drives"].size(), 1u) << o.out;
    const nlohmann::json& row = doc["drives"][0];
    EXPECT_EQ(row["directory"], dir);
    // As the whole listing gives it; a file system the map leaves out has no letter.
    EXPECT_EQ(row["letter"], letters_.count(dir) ? letters_.at(dir) : nlohmann::json());
    EXPECT_EQ(row["type"], "tmpfs");
    EXPECT_EQ(row["state"], "ready");
    EXPECT_EQ(row["total_bytes"], size);
    EXPECT_EQ(o.dfSize, size) << "df answers " << o.dfTarget;
    if (dfNamesIt) {
      EXPECT_EQ(o.dfTarget, dir);
    }
  }

  std::string noLetter(const std::string& path, const std::string& mount) const {
    return "spt: " + path + " is on " + mount + " (tmpfs), which has no drive letter; spt --list " +
           path + " shows its space\n";
  }

  TempTree tree_;
  std::string left_;
  std::map<std::string, Outcome> outcomes_;
  std::map<std::string, nlohmann::json> letters_;
};

TEST_F(PathsInANamespace, EachPathIsAnsweredByTheFileSystemThatHoldsIt) {
  const std::string last = tree_.path(mountName(kMounts - 1));
  ASSERT_TRUE(letters_.count(last));
  ASSERT_TRUE(letters_.at(last).is_null()) << "thirty mounts and more: the last is past Z:";
  ASSERT_TRUE(letters_.count(left_) == 0) << "a tmpfs under /dev is left out of the map";

  expectTheRowOf("LeftOutJson", left_, 3 * kMiB);
  expectTheRowOf("PastZJson", last, sizeOf(kMounts - 1));
  expectTheRowOf("PastZDot", last, sizeOf(kMounts - 1));
  expectTheRowOf("LinkToAMount", tree_.path(mountName(5)), sizeOf(5));
  expectTheRowOf("AFile", tree_.path(mountName(3)), sizeOf(3));
  expectTheRowOf("AWord", tree_.path(mountName(4)), sizeOf(4));
  expectTheRowOf("AnOverMount", tree_.path(mountName(7)), 50 * kMiB);
  // The bind mount shows t06's file system: the row of t06's letter, where df names the bind
  // mount itself (without a letter, the bind mount's own row).
  const std::string bind = tree_.path("b/i/n/d6");
  if (letters_.at(tree_.path(mountName(6))).is_null()) {
    expectTheRowOf("ABindMount", bind, sizeOf(6));
  } else {
    expectTheRowOf("ABindMount", tree_.path(mountName(6)), sizeOf(6), false);
    EXPECT_EQ(outcomes_.at("ABindMount").dfTarget, bind);
  }
  // The left-out tmpfs is no row of the whole listing; its rows above came from the path alone.
  const Outcome& link = outcomes_.at("LinkToTheLeftOut");
  EXPECT_EQ(link.status, 0) << link.err;
  EXPECT_EQ(nlohmann::json::parse(link.out)["drives"][0]["directory"], left_);
  EXPECT_TRUE(nlohmann::json::parse(link.out)["drives"][0]["letter"].is_null());

  const Outcome& list = outcomes_.at("LeftOutList");
  EXPECT_EQ(list.status, 0) << list.err;
  const std::vector<std::string> rows = linesOf(list.out);
  ASSERT_EQ(rows.size(), 2u) << list.out;
  EXPECT_TRUE(rows[1].starts_with("-      " + left_ + "  tmpfs")) << rows[1];
  EXPECT_NE(rows[1].find(" 3.0M "), std::string::npos) << rows[1];
}

TEST_F(PathsInANamespace, TheScreenShowsDrivesOnly) {
  struct Said {
    const char* name;
    int status;
    std::string err;
  };
  const std::string last = tree_.path(mountName(kMounts - 1));
  const Said kSaid[] = {
      {"LeftOutScreen", 2, noLetter(left_, left_)},
      {"PastZScreen", 2, noLetter("m/t29", last)},
      {"WorkingPastZ", 2, noLetter(last, last)},
      {"Missing", 2, "spt: ./m/nothing: No such file or directory\n"},
      {"MissingListed", 2, "spt: m/nothing: No such file or directory\n"},
  };
  for (const Said& s : kSaid) {
    const Outcome& o = outcomes_.at(s.name);
    EXPECT_EQ(o.status, s.status) << s.name;
    EXPECT_EQ(o.err, s.err) << s.name;
    EXPECT_EQ(o.out, "") << s.name << ": nothing drawn";
  }
  // A word of the working directory on the screen: the drive of t04's file system, if it has
  // one (how many letters the machine's own mounts take decides).
  const Outcome& word = outcomes_.at("AWordOnTheScreen");
  const nlohmann::json& letter = letters_.at(tree_.path(mountName(4)));
  if (letter.is_null()) {
    EXPECT_EQ(word.status, 2);
    EXPECT_EQ(word.err, noLetter("t04", tree_.path(mountName(4))));
  } else {
    EXPECT_EQ(word.err, "");
    const std::vector<std::string> rows = linesOf(word.out);
    ASSERT_EQ(rows.size(), 25u);
    EXPECT_NE(rows[15].find(" " + letter.get<std::string>() + ": "), std::string::npos) << rows[15];
  }
}

TEST_F(PathsInANamespace, TheWorkingDirectoryWithoutALetter) {
  const std::string last = tree_.path(mountName(kMounts - 1));
  for (const auto& [name, dir] : {std::pair<std::string, std::string>{"WorkingPastZJson", last},
                                  {"WorkingLeftOutJson", left_}}) {
    SCOPED_TRACE(name);
    const Outcome& o = outcomes_.at(name);
    ASSERT_EQ(o.status, 0) << o.err;
    const nlohmann::json doc = nlohmann::json::parse(o.out);
    EXPECT_TRUE(doc["current_drive"].is_null());
    EXPECT_EQ(doc["current_directory"], dir);
    int rows = 0;
    for (const nlohmann::json& row : doc["drives"]) {
      if (row["directory"] != dir) continue;
      ++rows;
      EXPECT_TRUE(row["letter"].is_null());
      EXPECT_EQ(row["type"], "tmpfs");
    }
    EXPECT_EQ(rows, 1) << "its file system is listed once";
  }
}

TEST(MountChurn, ARowNeverShowsAnotherFileSystemsFigures) {
  // Twenty tmpfs mounted and lazily unmounted over and over while spt --json runs: a mount
  // point whose mount has gone leads to the directory below it, on another file system. A row
  // of the listing names a mount, so its figures must be that mount's: tmpfs cNN has NN + 1 MiB.
  // Every fourth mount stays for 20 ms, so that rows are seen however slowly spt runs (a
  // sanitizer's build); the rest go at once, so that some go between the table and the question.
  if (geteuid() != 0 || !installed("unshare")) GTEST_SKIP() << "needs root and unshare";
  constexpr int kChurned = 20;
  constexpr int kRuns = 300;
  TempTree tree;
  std::string script = "cd " + quote(tree.root()) + " || exit 125\nmkdir out\n";
  std::string mountLoop;
  for (int i = 0; i < kChurned; ++i) {
    const std::string dir = "c" + std::to_string(100 + i).substr(1);
    script += "mkdir " + dir + "\n";
    mountLoop += "mount -t tmpfs -o size=" + std::to_string(i + 1) + "m spt-c " + dir + " && " +
                 (i % 4 == 0 ? "sleep 0.02; " : "") + "umount -l " + dir + "; ";
  }
  script += "mount -t tmpfs -o size=1m spt-probe c00 && umount c00 || exit 125\n";
  script += "(while :; do " + mountLoop + "done) &\nchurn=$!\n";
  script += "n=0; while [ $n -lt " + std::to_string(kRuns) + " ]; do " + std::string(kHangGuard) +
            sptCommand("", "--json") + " >out/$n.json 2>>out/err; n=$((n+1)); done\n";
  script += "kill $churn; wait $churn 2>/dev/null; exit 0\n";
  const ShellResult result =
      shell("unshare -m --propagation private sh -c " + quote(script) + " 2>&1");
  if (result.status == 125) GTEST_SKIP() << "no tmpfs of our own here: " << result.output;
  ASSERT_EQ(result.status, 0) << result.output;
  EXPECT_EQ(readFile(tree.path("out/err")), "");
  int churnedRows = 0;
  std::vector<std::string> wrong;
  for (int n = 0; n < kRuns; ++n) {
    const nlohmann::json doc =
        nlohmann::json::parse(readFile(tree.path("out/" + std::to_string(n) + ".json")));
    for (const nlohmann::json& row : doc["drives"]) {
      const std::string dir = row["directory"].is_null() ? "" : row["directory"].get<std::string>();
      if (!dir.starts_with(tree.path("c"))) continue;
      ++churnedRows;
      const int i = std::stoi(dir.substr(dir.size() - 2));
      if (row["type"] != "tmpfs" || row["state"] != "ready" || row["total_bytes"] != sizeOf(i))
        wrong.push_back(row.dump());
    }
  }
  EXPECT_GT(churnedRows, 0) << "no run saw a churned mount";
  EXPECT_TRUE(wrong.empty()) << wrong.size() << " of " << churnedRows << " rows, the first "
                             << wrong.front();
}

// A path into or through a FUSE mount that never answers: one question, given up after the bound
// (2 s), never another file system's figures. On the screen the message and status 2; in a
// listing that file system, not ready, with status 0 as a drive that does not answer; through a
// symbolic link, whose mount the names cannot tell, a row of the path itself. A run without the
// bound would never end: kHangGuard stops it at 60 s, and each must end well within kWellWithin.
class PathsIntoAHungMount : public ::testing::TestWithParam<Hang> {};

TEST_P(PathsIntoAHungMount, DoNotAnswerWithinTheBound) {
  if (const auto why = whyNoHungMounts()) GTEST_SKIP() << *why;
  constexpr int kWellWithin = 10;  // seconds
  TempTree tree;
  const std::string hung = tree.path("hung");
  tree.link("into", hung + "/deeper/file");
  enum class Shows { kMessage, kTheMount, kThePath };
  struct Case {
    const char* name;
    std::string arguments;
    std::string shown;  // the path as the message shows it, or the row's directory
    Shows shows;
  };
  const Case kCases[] = {
      {"ListTheMount", "--list " + hung, hung, Shows::kTheMount},
      {"JsonInto", "--json " + hung + "/deeper", hung, Shows::kTheMount},
      {"ScreenInto", hung + "/x", hung + "/x", Shows::kMessage},
      {"ThroughALink", "--json into", tree.path("into"), Shows::kThePath},
      {"ScreenThroughALink", "into", "into", Shows::kMessage},
      {"Through", "--list " + hung + "/sub/..", hung, Shows::kTheMount},
      {"JsonOfTheMountByItsType", "--json -t fuse.spt-hung " + hung, hung, Shows::kTheMount},
  };
  std::string command = "cd " + quote(tree.root()) + " || exit 125\n";
  for (const Case& c : kCases) {
    const std::string out = tree.path(c.name);
    command += "start=$(date +%s)\n" + std::string(kHangGuard) + sptCommand("", c.arguments) +
               " </dev/null >" + quote(out + ".out") + " 2>" + quote(out + ".err") +
               "; echo $? $(( $(date +%s) - start )) >" + quote(out + ".status") + "\n";
  }
  const ShellResult result = shell(withHungMounts({hung}, GetParam(), command) + " 2>&1");
  if (result.status == 125) GTEST_SKIP() << "no hung mount here: " << result.output;
  ASSERT_EQ(result.status, 0) << result.output;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    int status = -1, seconds = -1;
    std::istringstream(readFile(tree.path(c.name) + ".status")) >> status >> seconds;
    EXPECT_LT(seconds, kWellWithin) << "more than the bound";
    const std::string out = readFile(tree.path(c.name) + ".out");
    if (c.shows == Shows::kMessage) {
      EXPECT_EQ(status, 2);
      EXPECT_EQ(readFile(tree.path(c.name) + ".err"),
                "spt: " + c.shown + ": its file system does not answer\n");
      EXPECT_EQ(out, "");
      continue;
    }
    EXPECT_EQ(status, 0);
    EXPECT_EQ(readFile(tree.path(c.name) + ".err"), "");
    if (c.arguments.starts_with("--list")) {
      const std::vector<std::string> rows = linesOf(out);
      ASSERT_EQ(rows.size(), 2u) << out;
      EXPECT_TRUE(rows[1].find(" " + c.shown + " ") != std::string::npos) << rows[1];
      EXPECT_TRUE(rows[1].find("not ready (DOS error 71)") != std::string::npos) << rows[1];
      continue;
    }
    const nlohmann::json doc = nlohmann::json::parse(out);
    ASSERT_EQ(doc["drives"].size(), 1u) << out;
    const nlohmann::json& row = doc["drives"][0];
    EXPECT_EQ(row["directory"], c.shown);
    EXPECT_EQ(row["state"], "not-ready");
    EXPECT_EQ(row["dos_error"], 71);
    EXPECT_TRUE(row["free_bytes"].is_null());
    if (c.shows == Shows::kTheMount) {
      EXPECT_TRUE(row["type"].get<std::string>().starts_with("fuse")) << row.dump();
    } else {
      EXPECT_TRUE(row["letter"].is_null() && row["type"].is_null()) << row.dump();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Hangs, PathsIntoAHungMount,
                         ::testing::Values(Hang::kNeverRead, Hang::kReadNeverAnswered),
                         [](const auto& info) { return std::string(nameOf(info.param)); });

}  // namespace
}  // namespace spt::test
