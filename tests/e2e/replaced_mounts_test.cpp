// A mount replaced after the mount table was read, while a mount that never answers holds the
// run up: the new mount often takes the old one's number in the table, and its device number
// too, but its figures never appear under the old row. The row is left out, as for a mount that
// has gone, or, when the table was read after the change, is the new mount's own.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <ostream>
#include <string>

#include "e2e/spt_pane.h"
#include "support/hung_mounts.h"
#include "support/shell.h"
#include "support/temp_tree.h"

namespace spt::test {
namespace {

constexpr int kRuns = 3;
constexpr uint64_t kOldBytes = 1024 * 1024;

struct Replacement {
  const char* name;
  const char* mount;  // the shell words that mount the new one at "$t"
};

void PrintTo(const Replacement& r, std::ostream* os) {
  *os << r.name;
}

class AReplacedMount : public ::testing::TestWithParam<Replacement> {};

TEST_P(AReplacedMount, NeverAnswersForTheOldRow) {
  if (const auto why = whyNoHungMounts()) GTEST_SKIP() << *why;
  TempTree tree;
  // "hung" comes before "t" in the mount table's order, so its row is asked first.
  const std::string hung = tree.path("hung");
  const std::string t = tree.dir("t");
  std::string script = "t=" + quote(t) + "\n";
  for (int i = 0; i < kRuns; ++i) {
    const std::string out = quote(tree.path("run" + std::to_string(i)));
    script += "mount -t tmpfs -o size=1m src1m \"$t\" || exit 125\ncd / && " +
              std::string(kHangGuard) + sptCommand("", "--json") + " </dev/null >" + out +
              " 2>&1 &\nrun=$!\nsleep 0.5\numount \"$t\" && " + GetParam().mount +
              " || exit 125\nwait $run\numount \"$t\"\n";
  }
  const ShellResult result = shell(withHungMounts({hung}, Hang::kNeverRead, script) + " 2>&1");
  if (result.status == 125) GTEST_SKIP() << "no mounts here: " << result.output;
  ASSERT_EQ(result.status, 0) << result.output;
  // The figures of the root file system, for a bind of it.
  const nlohmann::json root = nlohmann::json::parse(
      shell(sptCommand("SPACETAB_DRIVES=C=/", "--json") + " 2>/dev/null").output)["drives"][0];
  int left = 0;
  for (int i = 0; i < kRuns; ++i) {
    SCOPED_TRACE(i);
    const std::string out = readFile(tree.path("run" + std::to_string(i)));
    const nlohmann::json doc = nlohmann::json::parse(out, nullptr, false);
    ASSERT_FALSE(doc.is_discarded()) << out;
    bool listed = false;
    for (const nlohmann::json& row : doc["drives"]) {
      if (row["directory"] != t) continue;
      listed = true;
      // A row's figures are those of the mount it names.
      const std::string source = row["source"].get<std::string>();
      if (source == "src1m") {
        EXPECT_EQ(row["total_bytes"], kOldBytes) << row.dump();
      } else if (source == "src2m") {
        EXPECT_EQ(row["total_bytes"], 2 * kOldBytes) << row.dump();
      } else {
        EXPECT_EQ(row["total_bytes"], root["total_bytes"]) << row.dump();
      }
    }
    left += listed ? 0 : 1;
  }
  // Asked after the replacement (the hung row takes the bound first), the old row is gone.
  EXPECT_GT(left, 0) << "the replacement never fell between the reading and the question";
}

INSTANTIATE_TEST_SUITE_P(By, AReplacedMount,
                         ::testing::Values(Replacement{"AnotherTmpfs",
                                                       "mount -t tmpfs -o size=2m src2m \"$t\""},
                                           Replacement{"ABindOfTheRoot", "mount --bind / \"$t\""}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace spt::test
