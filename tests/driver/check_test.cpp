// The check's logic: LIMIT as GNU coreutils read units, the thresholds at the byte where a limit
// is crossed, the verdict of each drive and the one line with its performance data.
#include "driver/check.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace spt::check {
namespace {

using State = CatalogFigures::State;

TEST(CheckLimit, SharesAndAmountsInCoreutilsUnits) {
  struct Case {
    std::string_view text;
    uint64_t whole;      // used + free of the drive
    uint64_t threshold;  // 0: the text is no limit
  };
  constexpr uint64_t kKi = 1024, kMi = kKi * kKi, kGi = kMi * kKi;
  const Case kCases[] = {
      {"10%", 1000, 100},
      {"10%", 1001, 101},  // free < 100.1 is free < 101: the share rounded up
      {"5%", 0, 0},
      {"0%", 1000, 0},
      {"100%", 1000, 1000},
      {"2.5%", 1000, 25},
      {"7.25%", 100'000, 7250},
      {"0.000001%", 100'000'000, 1},
      {"123456", 1, 123456},
      {"0", 1, 0},
      {"1K", 1, kKi},
      {"1k", 1, kKi},
      {"500M", 1, 500 * kMi},
      {"5G", 1, 5 * kGi},
      {"2T", 1, 2 * kGi * kKi},
      {"1P", 1, kGi * kMi},
      {"15E", 1, 15 * kGi * kGi},
      {"1KiB", 1, kKi},
      {"3GiB", 1, 3 * kGi},
      {"1KB", 1, 1000},
      {"1kB", 1, 1000},
      {"2MB", 1, 2'000'000},
      {"5GB", 1, 5'000'000'000},
      {"1TB", 1, 1'000'000'000'000},
  };
  for (const Case& c : kCases) {
    const ParsedLimit parsed = parseLimit(c.text);
    ASSERT_TRUE(parsed.limit) << c.text << ": " << parsed.error;
    EXPECT_EQ(parsed.limit->threshold(c.whole), c.threshold) << c.text << " of " << c.whole;
    EXPECT_EQ(parsed.limit->text, c.text);
  }
}

TEST(CheckLimit, WhatIsNoLimit) {
  for (const std::string_view text : {"",
                                      "%",
                                      "-5%",
                                      "101%",
                                      "100.5%",
                                      "1.%",
                                      ".5%",
                                      "10 %",
                                      "1.5G",
                                      "5Q",
                                      "5g",
                                      "5GiBB",
                                      "5Gi",
                                      "B",
                                      "1B",
                                      "16E",
                                      "99999999999999999999",
                                      "1Z",
                                      "10%%",
                                      " 5G",
                                      "5G ",
                                      "0x10"}) {
    const ParsedLimit parsed = parseLimit(text);
    EXPECT_FALSE(parsed.limit) << text;
    EXPECT_TRUE(parsed.error.starts_with("bad limit: ")) << text << ": " << parsed.error;
  }
  EXPECT_EQ(parseLimit("5\x1b").error.find('\x1b'), std::string::npos) << "escaped";
}

ListedDrive ready(char letter, std::string directory, uint64_t total, uint64_t free,
                  uint64_t rootFree) {
  ListedDrive d;
  d.drive = {letter, std::move(directory), "tmpfs"};
  d.figures.state = State::kReady;
  d.figures.totalBytes = total;
  d.figures.freeBytes = free;
  d.figures.rootFreeBytes = rootFree;
  return d;
}

ListedDrive notReady(char letter, std::string directory) {
  ListedDrive d;
  d.drive = {letter, std::move(directory), "nfs4"};
  d.figures.state = State::kNotReady;
  d.figures.dosError = 71;
  return d;
}

Limits limits(std::string_view warning, std::string_view critical) {
  return {*parseLimit(warning).limit, *parseLimit(critical).limit};
}

constexpr uint64_t kMi = uint64_t(1) << 20;

TEST(CheckDrives, TheLineAndTheStatus) {
  struct Case {
    const char* name;
    std::vector<ListedDrive> drives;
    Limits limits;
    Status status;
    std::string line;
  };
  const Case kCases[] = {
      {"one drive above both limits",
       {ready('C', "/", 100 * kMi, 50 * kMi, 50 * kMi)},
       Limits{},
       kOk,
       "SPT DISK OK - C: / 50M free (50%) | '/'=52428800B;10485760:;5242880:;0;104857600"},
      {"reserved blocks count as used: the share is 100 - df's Use%",
       {ready('C', "/", 100 * kMi, 9 * kMi, 14 * kMi)},
       Limits{},
       kWarning,
       "SPT DISK WARNING - C: / 9.0M free (9%) below 10% | "
       "'/'=9437184B;9961472:;4980736:;0;104857600"},
      {"a limit is crossed below it, not at it",
       {ready('C', "/", 100 * kMi, 5 * kMi, 5 * kMi), ready('D', "/d", 100, 4, 4)},
       limits("10%", "5%"),
       kCritical,
       "SPT DISK CRITICAL - D: /d 4 free (4%) below 5%, C: / 5.0M free (5%) below 10%; 2 drives "
       "checked | '/'=5242880B;10485760:;5242880:;0;104857600 '/d'=4B;10:;5:;0;100"},
      {"amounts; several OK drives: the one with the least share stands for them",
       {ready('C', "/", 100 * kMi, 60 * kMi, 60 * kMi),
        ready('D', "/d", 10 * kMi, 3 * kMi, 3 * kMi)},
       limits("2M", "1MiB"),
       kOk,
       "SPT DISK OK - 2 drives, the least free D: /d 3.0M free (30%) | "
       "'/'=62914560B;2097152:;1048576:;0;104857600 '/d'=3145728B;2097152:;1048576:;0;10485760"},
      {"a drive that does not answer is critical, its value unknown",
       {ready('C', "/", 100 * kMi, 50 * kMi, 50 * kMi), notReady('D', "/mnt/nfs")},
       Limits{},
       kCritical,
       "SPT DISK CRITICAL - D: /mnt/nfs not ready; 2 drives checked | "
       "'/'=52428800B;10485760:;5242880:;0;104857600 '/mnt/nfs'=U"},
      {"a file system without a letter by its directory; names that would break the line",
       {ready(0, "/mnt/a|b 'c'=d\\x", 100, 1, 1)},
       Limits{},
       kCritical,
       "SPT DISK CRITICAL - /mnt/a\\x7Cb 'c'=d\\\\x 1 free (1%) below 5% | "
       "'/mnt/a\\x7Cb ''c''=d\\\\x'=1B;10:;5:;0;100"},
      {"a drive of a simulated PC has no directory; one of size 0 no share",
       {ready('C', "", 0, 0, 0)},
       limits("10%", "1K"),
       kCritical,
       "SPT DISK CRITICAL - C: 0 free below 1K | 'C:'=0B;0:;1024:;0;0"},
      {"nothing to check", {}, Limits{}, kUnknown, "SPT DISK UNKNOWN - no drive to check"},
  };
  for (const Case& c : kCases) {
    const Result result = checkDrives(c.drives, c.limits);
    EXPECT_EQ(result.status, c.status) << c.name;
    EXPECT_EQ(result.line, c.line) << c.name;
  }
}

TEST(CheckDrives, WhichAreCheckedWithoutANamedOne) {
  ListedDrive readOnly = ready('D', "/iso", 100, 50, 50);
  readOnly.drive.readOnly = true;
  EXPECT_TRUE(checkedByDefault(ready('C', "/", 100, 50, 50)));
  EXPECT_FALSE(checkedByDefault(readOnly));
  EXPECT_FALSE(checkedByDefault(ready('E', "/empty", 0, 0, 0))) << "full by nature";
  EXPECT_TRUE(checkedByDefault(ready(0, "/mnt/x", 100, 50, 50))) << "without a letter too";
  EXPECT_FALSE(checkedByDefault(ready(0, "/proc", 0, 0, 0))) << "counts no space";
  EXPECT_TRUE(checkedByDefault(notReady('F', "/mnt/nfs"))) << "its figures unknown";
}

TEST(CheckLimit, BareNumbersInTheUnitOfTheLine) {
  constexpr uint64_t kKi = 1024;
  struct Case {
    std::string_view unit, text;
    uint64_t threshold;
    std::string_view said;
  };
  const Case kCases[] = {
      {"MB", "100", 100 * kKi * kKi, "100MiB"},     // check_disk's default unit, a power of 1024
      {"bytes", "786433", 786433, "786433 bytes"},  //
      {"kB", "7", 7 * kKi, "7KiB"},
      {"KiB", "7", 7 * kKi, "7KiB"},
      {"GB", "2", 2 * kKi * kKi * kKi, "2GiB"},
      {"TB", "1", kKi * kKi * kKi * kKi, "1TiB"},
      {"GB", "5G", 5 * kKi * kKi * kKi, "5G"},  // a unit of its own wins, as coreutils read it
      {"GB", "5MB", 5'000'000, "5MB"},
      {"GB", "10%", 100, "10%"},  // of 1000
      // Decimals, as check_disk reads a bare number, rounded up to whole bytes.
      {"GB", "1.5", 3 * kKi * kKi * kKi / 2, "1.5GiB"},
      {"MB", "0.000001", 2, "0.000001MiB"},
      {"bytes", "2.5", 3, "2.5 bytes"},
      {"Bytes", "7", 7, "7 bytes"},  // "bytes" in any case, as check_disk takes it
      {"BYTES", "7", 7, "7 bytes"},
  };
  for (const Case& c : kCases) {
    const std::optional<Unit> unit = unitNamed(c.unit);
    ASSERT_TRUE(unit) << c.unit;
    const ParsedLimit parsed = parseLimit(c.text, *unit);
    ASSERT_TRUE(parsed.limit) << c.text << ": " << parsed.error;
    EXPECT_EQ(parsed.limit->threshold(1000), c.threshold) << c.unit << " " << c.text;
    EXPECT_EQ(parsed.limit->text, c.said) << c.unit << " " << c.text;
  }
  for (const std::string_view name : {"mb", "B", "", "Mb", "EB", "bytes ", "kb", "KB", "kiB"})
    EXPECT_FALSE(unitNamed(name)) << name;
  for (const std::string_view text : {"1.", ".5", "1.5.5", "1.0000001", "1.5K", "1,5", "1e3"})
    EXPECT_FALSE(parseLimit(text, *unitNamed("MB")).limit) << text;
  for (const std::string_view text : {"10", "10%", "2.5%", "0", "100"})
    EXPECT_TRUE(parseInodeLimit(text).limit) << text;
  for (const std::string_view text : {"", "5G", "101", "-1", "10%%"})
    EXPECT_FALSE(parseInodeLimit(text).limit) << text;
}

ListedDrive withInodes(ListedDrive d, uint64_t files, uint64_t freeFiles) {
  d.figures.files = files;
  d.figures.freeFiles = freeFiles;
  return d;
}

TEST(CheckDrives, InodeLimits) {
  Limits inodes = limits("10%", "5%");
  inodes.inodeWarning = *parseInodeLimit("10%").limit;
  inodes.inodeCritical = *parseInodeLimit("5").limit;
  struct Case {
    const char* name;
    ListedDrive drive;
    Status status;
    std::string line;
  };
  const Case kCases[] = {
      {"no inode left", withInodes(ready(0, "/i", 100, 90, 90), 10, 0), kCritical,
       "SPT DISK CRITICAL - /i inodes 0 free (0%) below 5% | '/i'=90B;10:;5:;0;100 "
       "'/i (inodes)'=0;1:;1:;0;10"},
      {"at the share is no crossing, below it is",
       withInodes(ready(0, "/i", 100, 90, 90), 1000, 99), kWarning,
       "SPT DISK WARNING - /i inodes 99 free (9%) below 10% | '/i'=90B;10:;5:;0;100 "
       "'/i (inodes)'=99;100:;50:;0;1000"},
      {"both limits crossed", withInodes(ready(0, "/i", 100, 1, 1), 1000, 100), kCritical,
       "SPT DISK CRITICAL - /i 1 free (1%) below 5% | '/i'=1B;10:;5:;0;100 "
       "'/i (inodes)'=100;100:;50:;0;1000"},
      {"a file system that counts no inodes never crosses", ready(0, "/b", 100, 90, 90), kOk,
       "SPT DISK OK - /b 90 free (90%) | '/b'=90B;10:;5:;0;100"},
  };
  Request request;
  request.inodeData = true;
  for (const Case& c : kCases) {
    const Result result = checkItems({{&c.drive, &inodes, false}}, request);
    EXPECT_EQ(result.status, c.status) << c.name;
    EXPECT_EQ(result.line, c.line) << c.name;
  }
  // Without -W or -K nothing of the inodes crosses; without -P their figures are not given.
  const ListedDrive counted = withInodes(ready(0, "/i", 100, 90, 90), 10, 0);
  const Limits defaults;
  const Result plain = checkItems({{&counted, &defaults, false}}, {});
  EXPECT_EQ(plain.line, "SPT DISK OK - /i 90 free (90%) | '/i'=90B;10:;5:;0;100");
}

// The names of the items a plan checks, with their warning limit: "/a 10%".
std::vector<std::string> planned(const Plan& plan) {
  std::vector<std::string> out;
  for (const Item& item : plan.items)
    out.push_back(item.drive->drive.directory + " " + item.limits->warning.text +
                  (item.notFound ? " not found" : ""));
  return out;
}

TEST(CheckPlan, WhatIsChecked) {
  ListedDrive root = ready('C', "/", 100, 50, 50), srv = ready('D', "/srv", 100, 50, 50);
  ListedDrive bind = ready('E', "/srv2", 100, 50, 50), late = ready(0, "/mnt/z", 100, 1, 1);
  ListedDrive ro = ready('F', "/iso", 100, 0, 0), nfs = ready('G', "/net", 100, 50, 50);
  root.drive.device = 1;
  srv.drive.device = 2;
  bind.drive.device = 2;  // the same file system as /srv, by a second directory
  late.drive.device = 3;
  late.drive.source = "/dev/sdz1";
  ro.drive.readOnly = true;
  nfs.drive.source = "server:/export";
  const std::vector<ListedDrive> all = {root, srv, bind, late, ro, nfs};
  const Limits w20 = limits("20%", "5%"), w30 = limits("30%", "5%");
  const auto path = [](std::string text, Limits l, bool exact = false) {
    return Step{Step::Kind::kPath, std::move(text), false, exact, l};
  };
  const auto select = [](Step::Kind kind, std::string text, Limits l = {}, bool anyCase = false) {
    return Step{kind, std::move(text), anyCase, false, l};
  };
  struct Case {
    const char* name;
    Request request;
    std::vector<ListedDrive> named;
    std::vector<std::string> items;
    std::string error{};
  };
  Request local;
  local.localOnly = true;
  Request excluded;
  excluded.excluded = {"/srv", "/dev/sdz1"};
  const Case kCases[] = {
      {"the default set: lettered or not, each file system once, no read-only one",
       {},
       {},
       {"/ 10%", "/srv 10%", "/mnt/z 10%", "/net 10%"}},
      {"-l: local ones only", local, {}, {"/ 10%", "/srv 10%", "/mnt/z 10%"}},
      {"-x by mount point or device", excluded, {}, {"/ 10%", "/net 10%"}},
      {"paths alone", {{path("/srv/www", w20)}, std::nullopt}, {srv}, {"/srv 20%"}},
      {"paths, and the limits no path took for the rest",
       {{path("/srv/www", w20)}, w30},
       {srv},
       {"/srv 20%", "/ 30%", "/mnt/z 30%", "/net 30%"}},
      {"-E: a path that is no mount point is not found",
       {{path("/srv/www", w20, true), path("/srv/", w30, true)}, std::nullopt},
       {srv, srv},
       {"/srv/www 20% not found", "/srv 30%"}},
      {"-E: the device of a mount is exact too",
       {{path("/dev/sdz1", w20, true)}, std::nullopt},
       {late},
       {"/mnt/z 20%"}},
      {"-r by mount point or device, then -i",
       {{select(Step::Kind::kSelect, "^/(srv|net)$|sdz", w20),
         select(Step::Kind::kIgnore, "^/NET", {}, true)},
        std::nullopt},
       {},
       {"/srv 20%", "/mnt/z 20%"}},
      {"what -i left out may be selected again",
       {{select(Step::Kind::kSelect, ".*"), select(Step::Kind::kIgnore, "^/"),
         select(Step::Kind::kSelect, "^/srv$", w20)},
        std::nullopt},
       {},
       {"/srv 20%"}},
      {"-A selects the default set",
       {{select(Step::Kind::kSelect, ".*")}, std::nullopt},
       {},
       {"/ 10%", "/srv 10%", "/mnt/z 10%", "/net 10%"}},
      {"an expression that matches nothing",
       {{select(Step::Kind::kSelect, "^/nothing$")}, std::nullopt},
       {},
       {},
       "the regular expression matches no file system: ^/nothing"},
      {"one that is none",
       {{select(Step::Kind::kSelect, "(")}, std::nullopt},
       {},
       {},
       "bad regular expression: ("},
      {"-i with nothing selected before it",
       {{select(Step::Kind::kIgnore, "x"), path("/", w20)}, std::nullopt},
       {root},
       {},
       "-i and -I need a selection before them"},
  };
  for (const Case& c : kCases) {
    // Moved, as a caller may: the items point into the plan, and go with it.
    Plan made = planCheck(c.request, c.named, all);
    const Plan plan = std::move(made);
    EXPECT_EQ(planned(plan), c.items) << c.name;
    EXPECT_TRUE(plan.error.starts_with(c.error)) << c.name << ": " << plan.error;
    EXPECT_EQ(plan.error.empty(), c.error.empty()) << c.name;
  }
}

TEST(CheckTimeout, TheQuestionsEndBeforeIt) {
  using std::chrono::milliseconds, std::chrono::seconds;
  EXPECT_EQ(questionTime(seconds(1)), milliseconds(900));
  EXPECT_EQ(questionTime(seconds(2)), milliseconds(1800));
  EXPECT_EQ(questionTime(seconds(10)), milliseconds(9750));
  EXPECT_EQ(questionTime(seconds(kLongestTimeout)), seconds(kLongestTimeout) - milliseconds(250));
}

TEST(CheckLine, UnknownAndNames) {
  EXPECT_EQ(unknownLine("bad limit: 5Q"), "SPT DISK UNKNOWN - bad limit: 5Q");
  EXPECT_EQ(unknownLine("a|b\x1b \\x41"), "SPT DISK UNKNOWN - a\\x7Cb\\x1B \\x41")
      << "a line escaped where it was made keeps its backslashes";
  EXPECT_EQ(lineName("/a|b\n\\"), "/a\\x7Cb\\x0A\\\\");
}

}  // namespace
}  // namespace spt::check
