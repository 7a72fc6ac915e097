// Many file systems that hang at once: eight hung FUSE mounts of both kinds beside drives that
// answer, for --list, --json, --check and the screen's walk, a working directory inside one, a
// profile on one, and forty and two hundred at once. Each run costs the bound about once (2 s; one
// after another they would take 16 s), the drives that answer have their figures, and a run leaves
// at most one helper per hung file system in the kernel, counted by the requests each FUSE
// connection has waiting.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/spt_pane.h"
#include "support/control_text.h"
#include "support/hung_mounts.h"
#include "support/shell.h"
#include "support/temp_tree.h"

namespace spt::test {
namespace {

// A guard against a run that pays the bound once per hung mount (16 s), far above the one
// bound (2 s) a run should take with the work of the drives that answer.
constexpr long kWellWithinMs = 6000;

// The letters: eight hung mounts around one that answers (G), so that the screen's nine rows
// hold them all; L answers too, after every hung one.
constexpr char kHungLetters[] = "CDEFHIJK";

struct Asked {
  const char* name;
  std::string env;      // assignments beside the drive list
  std::string args;     // spt's arguments
  bool inside = false;  // run from inside the first hung mount, with the mount table's map
};

struct Ran {
  int status = -1;
  long ms = -1;
  std::string out, err;
  std::vector<long> waitingBefore, waitingAfter;  // per hung mount, in kHungLetters' order
};

class ManyHungMounts : public ::testing::TestWithParam<Hang> {
 protected:
  void SetUp() override {
    if (const auto why = whyNoHungMounts()) GTEST_SKIP() << *why;
    for (const char letter : std::string(kHungLetters))
      hung_.push_back(tree_.path(std::string("hung") + letter));
    drives_ = "G=" + tree_.dir("g") + ";L=" + tree_.dir("l");
    for (size_t i = 0; i < hung_.size(); ++i)
      drives_ += std::string(";") + kHungLetters[i] + "=" + hung_[i];
    // The screen's range, read from the working directory (G's).
    tree_.file("g/SPACETAB.CTL", "FI=C\nLA=K\nEX=@\nDE=01\n");
  }

  // Runs each in one namespace with the hung mounts; nullopt when they cannot be made.
  std::optional<std::vector<Ran>> runAll(const std::vector<Asked>& runs) {
    // The requests waiting on each hung mount's FUSE connection, named by its device's minor.
    std::string script =
        "mountpoint -q /sys/fs/fuse/connections || "
        "mount -t fusectl none /sys/fs/fuse/connections || exit 125\n"
        "waiting() { for d in";
    for (const std::string& dir : hung_)
      script += " " + quote(dir);
    script +=
        "; do n=$(awk -v d=\"$d\" '$5 == d { split($3, a, \":\"); print a[2] }' "
        "/proc/self/mountinfo); cat /sys/fs/fuse/connections/$n/waiting; done | tr '\\n' ' '; }\n";
    for (size_t i = 0; i < runs.size(); ++i) {
      const Asked& r = runs[i];
      const std::string out = tree_.path("run" + std::to_string(i));
      const std::string env = r.inside ? r.env : "SPACETAB_DRIVES=" + quote(drives_) + " " + r.env;
      script += "cd " + quote(r.inside ? hung_[0] : tree_.path("g")) + " || exit 125\n" +
                "echo \"$(waiting)\" > " + quote(out + ".before") + "\n" + "s=$(date +%s%N); " +
                std::string(kHangGuard) + sptCommand(env, r.args) + " </dev/null >" +
                quote(out + ".out") + " 2>" + quote(out + ".err") +
                "; st=$?; e=$(date +%s%N); echo $st $(( (e - s) / 1000000 )) >" +
                quote(out + ".status") + "\n" +
                // A helper that was killed has gone by now; one the kernel holds is counted.
                "cd /; sleep 0.5; echo \"$(waiting)\" > " + quote(out + ".after") + "\n";
    }
    const ShellResult result = shell(withHungMounts(hung_, GetParam(), script) + " 2>&1");
    if (result.status == 125) return std::nullopt;
    EXPECT_EQ(result.status, 0) << result.output;
    std::vector<Ran> ran;
    for (size_t i = 0; i < runs.size(); ++i) {
      const std::string out = tree_.path("run" + std::to_string(i));
      Ran r;
      std::istringstream(readFile(out + ".status")) >> r.status >> r.ms;
      r.out = readFile(out + ".out");
      r.err = readFile(out + ".err");
      std::istringstream before(readFile(out + ".before")), after(readFile(out + ".after"));
      for (long n = 0; before >> n;)
        r.waitingBefore.push_back(n);
      for (long n = 0; after >> n;)
        r.waitingAfter.push_back(n);
      ran.push_back(std::move(r));
    }
    return ran;
  }

  // Within the guard, and no hung file system holding more than one new helper of the run.
  void expectOneBoundAndOneHelperEach(const Asked& run, const Ran& r) {
    SCOPED_TRACE(run.name);
    EXPECT_GE(r.ms, 0);
    EXPECT_LT(r.ms, kWellWithinMs) << "the bound paid once per hung mount?";
    ASSERT_EQ(r.waitingBefore.size(), hung_.size()) << "no FUSE connection counts";
    ASSERT_EQ(r.waitingAfter.size(), hung_.size());
    for (size_t i = 0; i < hung_.size(); ++i) {
      const long left = r.waitingAfter[i] - r.waitingBefore[i];
      // A request the daemon never read is withdrawn when its helper is killed.
      if (GetParam() == Hang::kNeverRead) {
        EXPECT_EQ(left, 0) << hung_[i];
      } else {
        EXPECT_LE(left, 1) << hung_[i] << ": more than one helper left on it";
      }
    }
  }

  TempTree tree_;
  std::vector<std::string> hung_;
  std::string drives_;
};

TEST_P(ManyHungMounts, CostTheBoundOnceInEveryMode) {
  // The check's paths, one into each hung mount and one that answers, as -p's and arguments.
  std::string paths = "--check -p " + quote(tree_.path("g"));
  for (size_t i = 0; i < hung_.size(); ++i)
    paths += (i % 2 == 0 ? " -p " : " ") + quote(hung_[i]);
  const std::vector<Asked> runs = {
      {"list", "", "--list"}, {"json", "", "--json"},     {"check", "", "--check"},
      {"screen", "", ""},     {"check paths", "", paths},
  };
  const auto ran = runAll(runs);
  if (!ran) GTEST_SKIP() << "no hung mounts here";
  for (size_t i = 0; i < runs.size(); ++i)
    expectOneBoundAndOneHelperEach(runs[i], (*ran)[i]);

  const Ran& list = (*ran)[0];
  EXPECT_EQ(list.status, 0) << list.err;
  for (const std::string& line : linesOf(list.out)) {
    const bool answers = line.find(tree_.path("g")) != std::string::npos ||
                         line.find(tree_.path("l")) != std::string::npos;
    if (line.starts_with("Drive")) continue;
    EXPECT_EQ(line.find("not ready (DOS error 71)") == std::string::npos, answers) << line;
  }
  EXPECT_EQ(linesOf(list.out).size(), 11u) << list.out;

  const Ran& json = (*ran)[1];
  EXPECT_EQ(json.status, 0) << json.err;
  std::map<std::string, std::string> states;
  const nlohmann::json doc = nlohmann::json::parse(json.out);
  for (const nlohmann::json& row : doc["drives"]) {
    states[row["letter"].get<std::string>()] = row["state"].get<std::string>();
    if (row["state"] == "ready") {
      EXPECT_GT(row["total_bytes"].get<uint64_t>(), 0u);
    }
  }
  EXPECT_EQ(states["G"], "ready");
  EXPECT_EQ(states["L"], "ready");
  for (const char letter : std::string(kHungLetters))
    EXPECT_EQ(states[std::string(1, letter)], "not-ready") << letter;

  const Ran& check = (*ran)[2];
  EXPECT_EQ(check.status, 2) << check.out;
  EXPECT_TRUE(check.out.starts_with("SPT DISK CRITICAL - ")) << check.out;
  for (const std::string& dir : hung_)
    EXPECT_NE(check.out.find(dir + " not ready"), std::string::npos) << dir;
  // Labelled by their directories; L lies on G's file system, which is checked once.
  const std::string g = "'" + tree_.path("g") + "'=", l = "'" + tree_.path("l") + "'=";
  EXPECT_NE(check.out.find(g), std::string::npos) << "a drive that answers is checked";
  EXPECT_EQ(check.out.find(l), std::string::npos) << "the file system of G, once";
  EXPECT_EQ(check.out.find(g + "U"), std::string::npos);

  const Ran& named = (*ran)[4];
  EXPECT_EQ(named.status, 2) << named.out;
  for (const std::string& dir : hung_)
    EXPECT_NE(named.out.find(dir + " not ready"), std::string::npos) << dir << "\n" << named.out;
  EXPECT_NE(named.out.find(g), std::string::npos) << named.out;
  EXPECT_EQ(named.out.find(g + "U"), std::string::npos) << named.out;

  // The walk's nine rows: each hung drive's message through the error trap, in order, G's
  // figures between them.
  const std::vector<std::string> rows = linesOf((*ran)[3].out);
  ASSERT_EQ(rows.size(), 25u) << (*ran)[3].out;
  for (int i = 0; i < 9; ++i) {
    const char letter = char('C' + i);
    const std::string& table = rows[size_t(6 + i)];
    const std::string& bar = rows[size_t(15 + i)];
    if (letter == 'G') {
      EXPECT_NE(table.find(" G: "), std::string::npos) << table;
      EXPECT_NE(bar.find(" G: "), std::string::npos) << bar;
    } else {
      const std::string message = notReady(std::string(1, letter));
      EXPECT_EQ(cells(table, 3, int(message.size())), message) << table;
      EXPECT_EQ(cells(bar, 20, int(message.size())), message) << bar;
    }
  }
  EXPECT_EQ((*ran)[3].err, "");
}

TEST_P(ManyHungMounts, AProfileOnOneIsNamedWithinTheBound) {
  const std::string profile = "SPACETAB_MACHINE=" + quote(hung_[1] + "/at.pc");
  const std::vector<Asked> runs = {
      {"list", profile, "--list"},
      {"check", profile, "--check"},
      {"screen", profile, "C:"},
  };
  const auto ran = runAll(runs);
  if (!ran) GTEST_SKIP() << "no hung mounts here";
  const int statuses[] = {2, 3, 2};
  for (size_t i = 0; i < runs.size(); ++i) {
    SCOPED_TRACE(runs[i].name);
    const Ran& r = (*ran)[i];
    expectOneBoundAndOneHelperEach(runs[i], r);
    EXPECT_EQ(r.status, statuses[i]);
    EXPECT_EQ(r.err, hung_[1] + "/at.pc: cannot be read: its file system does not answer\n");
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, ManyHungMounts,
                         ::testing::Values(Hang::kNeverRead, Hang::kReadNeverAnswered),
                         [](const auto& info) { return std::string(nameOf(info.param)); });

// A dead server's many mounts, with the mount table's map (letters to Z:, the rest without
// one): the questions after the first slow one go ahead at once, so forty cost about one bound,
// not one bound plus a wait per mount (40 x 50 ms), and two hundred, more than one round of
// helpers holds, at most two.
class ADeadServersMounts : public ::testing::TestWithParam<int> {};

TEST_P(ADeadServersMounts, CostAtMostTwoBoundsHoweverMany) {
  if (const auto why = whyNoHungMounts()) GTEST_SKIP() << *why;
  const int mounts = GetParam();
  constexpr long kBoundMs = 2000;
  TempTree tree;
  std::vector<std::string> dirs;
  for (int i = 0; i < mounts; ++i)
    dirs.push_back(tree.path("nfs" + std::to_string(i)));
  const std::string out = tree.path("list.out");
  const std::string script = "cd / && s=$(date +%s%N); " + std::string(kHangGuard) +
                             sptCommand("", "--list") + " </dev/null >" + quote(out) +
                             " 2>&1; st=$?; e=$(date +%s%N); echo $st $(( (e - s) / 1000000 ))";
  const ShellResult result =
      shell(withHungMounts(dirs, Hang::kReadNeverAnswered, script) + " 2>&1");
  if (result.status == 125) GTEST_SKIP() << "no hung mounts here: " << result.output;
  ASSERT_EQ(result.status, 0) << result.output;
  int status = -1;
  long ms = -1;
  std::istringstream(result.output) >> status >> ms;
  EXPECT_EQ(status, 0) << readFile(out);
  EXPECT_LT(ms, (mounts > 64 ? 2 * kBoundMs : kBoundMs) + 1500) << "a wait per hung mount?";
  int notReady = 0;
  for (const std::string& line : linesOf(readFile(out))) {
    if (line.find("fuse.spt-hung") == std::string::npos) continue;
    EXPECT_NE(line.find("not ready (DOS error 71)"), std::string::npos) << line;
    ++notReady;
  }
  EXPECT_EQ(notReady, mounts) << readFile(out);
}

INSTANTIATE_TEST_SUITE_P(Counts, ADeadServersMounts, ::testing::Values(40, 200));

// Working inside a hung mount (only one whose daemon answers the access check can be entered):
// the working directory's own question waits alongside the rows' questions, not before them.
class WorkingInsideAHungMount : public ManyHungMounts {};

TEST_P(WorkingInsideAHungMount, CostsNoSecondBound) {
  const std::vector<Asked> runs = {
      {"list", "", "--list", true},
      {"json", "", "--json", true},
  };
  const auto ran = runAll(runs);
  if (!ran) GTEST_SKIP() << "no hung mounts here";
  for (size_t i = 0; i < runs.size(); ++i) {
    expectOneBoundAndOneHelperEach(runs[i], (*ran)[i]);
    EXPECT_EQ((*ran)[i].status, 0) << (*ran)[i].err;
  }
  size_t hungRows = 0;
  for (const std::string& line : linesOf((*ran)[0].out)) {
    if (line.find("fuse.spt-hung") == std::string::npos) continue;
    ++hungRows;
    EXPECT_NE(line.find("not ready (DOS error 71)"), std::string::npos) << line;
  }
  EXPECT_EQ(hungRows, hung_.size()) << (*ran)[0].out;
  const nlohmann::json doc = nlohmann::json::parse((*ran)[1].out);
  EXPECT_EQ(doc["current_directory"], hung_[0]);
  for (const nlohmann::json& row : doc["drives"]) {
    if (row["directory"] == hung_[0]) {
      EXPECT_EQ(doc["current_drive"], row["letter"]);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, WorkingInsideAHungMount,
                         ::testing::Values(Hang::kReadNeverAnswered),
                         [](const auto& info) { return std::string(nameOf(info.param)); });

}  // namespace
}  // namespace spt::test
