// The check's logic: LIMIT as GNU coreutils read units, the thresholds at the byte where a limit
// is crossed, the verdict of each drive and the one line with its performance data.
#include "driver/check.h"

#include <gtest/gtest.h>

#include <string>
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
       "SPT DISK OK - C: / 50M free (50%) | 'C:'=52428800B;10485760:;5242880:;0;104857600"},
      {"reserved blocks count as used: the share is 100 - df's Use%",
       {ready('C', "/", 100 * kMi, 9 * kMi, 14 * kMi)},
       Limits{},
       kWarning,
       "SPT DISK WARNING - C: / 9.0M free (9%) below 10% | "
       "'C:'=9437184B;9961472:;4980736:;0;104857600"},
      {"a limit is crossed below it, not at it",
       {ready('C', "/", 100 * kMi, 5 * kMi, 5 * kMi), ready('D', "/d", 100, 4, 4)},
       limits("10%", "5%"),
       kCritical,
       "SPT DISK CRITICAL - D: /d 4 free (4%) below 5%, C: / 5.0M free (5%) below 10% | "
       "'C:'=5242880B;10485760:;5242880:;0;104857600 'D:'=4B;10:;5:;0;100"},
      {"amounts; several OK drives: the one with the least share stands for them",
       {ready('C', "/", 100 * kMi, 60 * kMi, 60 * kMi),
        ready('D', "/d", 10 * kMi, 3 * kMi, 3 * kMi)},
       limits("2M", "1MiB"),
       kOk,
       "SPT DISK OK - 2 drives, the least free D: /d 3.0M free (30%) | "
       "'C:'=62914560B;2097152:;1048576:;0;104857600 'D:'=3145728B;2097152:;1048576:;0;10485760"},
      {"a drive that does not answer is critical, its value unknown",
       {ready('C', "/", 100 * kMi, 50 * kMi, 50 * kMi), notReady('D', "/mnt/nfs")},
       Limits{},
       kCritical,
       "SPT DISK CRITICAL - D: /mnt/nfs not ready | "
       "'C:'=52428800B;10485760:;5242880:;0;104857600 'D:'=U"},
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
  EXPECT_FALSE(checkedByDefault(ready(0, "/mnt/x", 100, 50, 50))) << "no letter";
  EXPECT_TRUE(checkedByDefault(notReady('F', "/mnt/nfs"))) << "its figures unknown";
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
