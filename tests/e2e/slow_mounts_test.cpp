// File systems that answer late: one that answers every request after 0.6 s (under half the
// bound) is ready on every path, however many requests a question takes (a path walked into it,
// the control file looked for in a working directory there), beside one that never answers,
// which costs the run one bound.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "e2e/spt_pane.h"
#include "support/hung_mounts.h"
#include "support/shell.h"
#include "support/temp_tree.h"

namespace spt::test {
namespace {

constexpr long kBoundMs = 2000;

struct Ran {
  int status = -1;
  long ms = -1;
  std::string out, err;
};

TEST(ASlowFileSystem, IsReadyOnEveryPathBesideOneThatNeverAnswers) {
  if (const auto why = whyNoHungMounts()) GTEST_SKIP() << *why;
  TempTree tree;
  const std::string slow = tree.path("slow");
  const std::string hung = tree.path("hung");
  struct Asked {
    const char* name;
    std::string dir;  // run from there
    std::string args;
  };
  // Several requests one after another for the path (three names, their attributes, the
  // space), more than a dozen for the screen's working directory.
  const std::vector<Asked> runs = {
      {"list of a path", "/", "--list " + quote(slow + "/sub/sub/sub")},
      {"screen", slow + "/sub", ""},
      {"list", "/", "--list"},
  };
  std::string script;
  for (size_t i = 0; i < runs.size(); ++i) {
    const std::string out = tree.path("run" + std::to_string(i));
    script += "cd " + quote(runs[i].dir) + " || exit 125\ns=$(date +%s%N); " +
              std::string(kHangGuard) + sptCommand("", runs[i].args) + " </dev/null >" +
              quote(out + ".out") + " 2>" + quote(out + ".err") +
              "; st=$?; e=$(date +%s%N); echo $st $(( (e - s) / 1000000 )) >" +
              quote(out + ".status") + "\n";
  }
  const ShellResult result =
      shell(withHungMounts({slow}, Hang::kAnswersLate,
                           withHungMounts({hung}, Hang::kReadNeverAnswered, script)) +
            " 2>&1");
  if (result.status == 125) GTEST_SKIP() << "no hung mounts here: " << result.output;
  ASSERT_EQ(result.status, 0) << result.output;
  std::vector<Ran> ran;
  for (size_t i = 0; i < runs.size(); ++i) {
    const std::string out = tree.path("run" + std::to_string(i));
    Ran r;
    std::istringstream(readFile(out + ".status")) >> r.status >> r.ms;
    r.out = readFile(out + ".out");
    r.err = readFile(out + ".err");
    ran.push_back(std::move(r));
  }
  // The slow file system: 4,096,000 bytes, half of them free.
  const Ran& path = ran[0];
  EXPECT_EQ(path.status, 0) << path.err;
  EXPECT_EQ(path.err, "");
  ASSERT_EQ(linesOf(path.out).size(), 2u) << path.out;
  const std::string row = linesOf(path.out)[1];
  EXPECT_NE(row.find(slow + " "), std::string::npos) << row;
  EXPECT_NE(row.find("4.0M  2.0M   2.0M   50%"), std::string::npos) << row;

  const Ran& screen = ran[1];
  EXPECT_EQ(screen.status, 255) << "2,048,000 bytes free";
  EXPECT_EQ(screen.err, "");
  EXPECT_EQ(screen.out.find("Not Ready"), std::string::npos) << screen.out;
  EXPECT_NE(screen.out.find("2,048,000"), std::string::npos) << screen.out;
  EXPECT_NE(screen.out.find(":\\sub "), std::string::npos) << "the working directory";

  // Both beside each other: the one that never answers costs one bound, not one per question.
  const Ran& list = ran[2];
  EXPECT_EQ(list.status, 0) << list.err;
  EXPECT_LT(list.ms, 3 * kBoundMs) << "more than one bound for one file system?";
  int rows = 0;
  for (const std::string& line : linesOf(list.out)) {
    if (line.find(slow + " ") != std::string::npos) {
      ++rows;
      EXPECT_NE(line.find("4.0M  2.0M   2.0M   50%"), std::string::npos) << line;
    } else if (line.find(hung + " ") != std::string::npos) {
      ++rows;
      EXPECT_NE(line.find("not ready (DOS error 71)"), std::string::npos) << line;
    }
  }
  EXPECT_EQ(rows, 2) << list.out;
}

}  // namespace
}  // namespace spt::test
