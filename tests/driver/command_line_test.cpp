// The command line: the Linux options, the one drive or path argument, and the tail as the
// program reads it.
#include "driver/command_line.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "driver/df_table.h"

namespace spt {
namespace {

TEST(CommandLine, OptionsAndTheOneArgument) {
  struct Case {
    std::vector<std::string_view> arguments;
    Action action;
    std::string_view argument;
    Reading reading;
    std::string_view error;  // a piece of the message, for kBadUsage
  };
  constexpr Reading kNone = Reading::kNone, kHelp = Reading::kHelp,
                    kPathOrDrive = Reading::kPathOrDrive, kPath = Reading::kPath,
                    kDrive = Reading::kDrive;
  const Case cases[] = {
      {{}, Action::kScreen, "", kNone, ""},
      {{"d:"}, Action::kScreen, "d:", kDrive, ""},
      {{" d:"}, Action::kScreen, " d:", kDrive, ""},
      {{"   "}, Action::kScreen, "   ", kNone, ""},
      {{"--help"}, Action::kUsage, "", kNone, ""},
      {{"-h"}, Action::kUsage, "", kNone, ""},
      {{"C:", "--help"}, Action::kUsage, "C:", kDrive, ""},
      {{"--version"}, Action::kVersion, "", kNone, ""},
      {{"--help", "--version"}, Action::kVersion, "", kNone, ""},
      {{"--list"}, Action::kList, "", kNone, ""},
      {{"d:", "--json"}, Action::kJson, "d:", kDrive, ""},
      {{"--list", "/var/log"}, Action::kList, "/var/log", kPath, ""},
      // The DOS help forms stay help, whatever may exist of that name. A path: ".", "..", "/",
      // or more than two characters starting with /, ./ or ../. A drive, whatever exists of
      // that name: a letter and a colon first, or one or two characters. The rest are asked as
      // paths first.
      {{"/H"}, Action::kScreen, "/H", kHelp, ""},
      {{"/h"}, Action::kScreen, "/h", kHelp, ""},
      {{"/?"}, Action::kScreen, "/?", kHelp, ""},
      {{" /?"}, Action::kScreen, " /?", kHelp, ""},
      {{"/Hxyz"}, Action::kScreen, "/Hxyz", kPathOrDrive, ""},
      {{"--list", "/Hxyz"}, Action::kList, "/Hxyz", kPath, ""},
      {{"--json", "/H"}, Action::kJson, "/H", kDrive, ""},
      {{"/x"}, Action::kScreen, "/x", kDrive, ""},
      {{"/xy"}, Action::kScreen, "/xy", kPath, ""},
      {{"/"}, Action::kScreen, "/", kPath, ""},
      {{"."}, Action::kScreen, ".", kPath, ""},
      {{"data"}, Action::kScreen, "data", kPathOrDrive, ""},
      {{".git"}, Action::kScreen, ".git", kPathOrDrive, ""},
      {{"./data"}, Action::kScreen, "./data", kPath, ""},
      {{"./D"}, Action::kScreen, "./D", kPath, ""},
      {{"../x"}, Action::kScreen, "../x", kPath, ""},
      {{".."}, Action::kScreen, "..", kPath, ""},
      {{".x"}, Action::kScreen, ".x", kDrive, ""},
      {{"./"}, Action::kScreen, "./", kDrive, ""},
      {{"D"}, Action::kScreen, "D", kDrive, ""},
      {{"D "}, Action::kScreen, "D ", kDrive, ""},
      {{"DX"}, Action::kScreen, "DX", kDrive, ""},
      {{"7"}, Action::kScreen, "7", kDrive, ""},
      {{"@"}, Action::kScreen, "@", kDrive, ""},
      {{"DXY"}, Action::kScreen, "DXY", kPathOrDrive, ""},
      {{"C:/"}, Action::kScreen, "C:/", kDrive, ""},
      {{"D:/data"}, Action::kScreen, "D:/data", kDrive, ""},
      {{"d:\\work"}, Action::kScreen, "d:\\work", kDrive, ""},
      {{"7:/x"}, Action::kScreen, "7:/x", kPathOrDrive, ""},
      {{"--list", "D"}, Action::kList, "D", kDrive, ""},
      {{"--", "-q"}, Action::kScreen, "-q", kDrive, ""},
      {{"--", "-"}, Action::kScreen, "-", kDrive, ""},
      // Refused, each with its own message; an error wins over every option.
      {{"--bogus"}, Action::kBadUsage, "", kNone, "unknown option: --bogus"},
      {{"-q"}, Action::kBadUsage, "", kNone, "unknown option: -q"},
      {{"-"}, Action::kBadUsage, "", kNone, "unknown option: -"},
      {{"-help"}, Action::kBadUsage, "", kNone, "unknown option: -e"},
      {{"--versions"}, Action::kBadUsage, "", kNone, "unknown option: --versions"},
      {{"--version=2"}, Action::kBadUsage, "", kNone, "option takes no value: --version=2"},
      {{"--help", "--bogus=1"}, Action::kBadUsage, "", kNone, "unknown option: --bogus"},
      {{"--list", "--json"}, Action::kBadUsage, "", kNone, "--list and --json exclude each other"},
      {{"C:", "D:"}, Action::kBadUsage, "", kNone, "more than one drive or path: C: D:"},
      {{"-\x1b[2J"}, Action::kBadUsage, "", kNone, "-\\x1B"},
  };
  for (const Case& c : cases) {
    const CommandLine line = parseArguments(c.arguments);
    std::string shown;
    for (std::string_view a : c.arguments)
      shown += std::string(a) + " ";
    EXPECT_EQ(line.action, c.action) << shown;
    EXPECT_EQ(line.argument, c.argument) << shown;
    EXPECT_EQ(line.reading, c.reading) << shown;
    if (c.action == Action::kBadUsage) {
      EXPECT_NE(line.error.find(c.error), std::string::npos) << shown << line.error;
      EXPECT_TRUE(line.error.starts_with("spt: ") && line.error.ends_with("(see spt --help)"))
          << line.error;
      EXPECT_EQ(line.error.find('\x1b'), std::string::npos) << "control bytes are escaped";
    }
  }
}

// The options of --list, --json and --check, and where each means nothing.
TEST(CommandLine, TheOptionsOfTheDriveModes) {
  struct Case {
    std::vector<std::string_view> arguments;
    Action action;
    int errorStatus;         // kBadUsage: 2, or 3 on a line with --check
    std::string_view error;  // a piece of the message
  };
  const Case cases[] = {
      {{"--check"}, Action::kCheck, 0, ""},
      {{"--check", "-w", "20%", "-c", "1G", "-t", "3", "/var"}, Action::kCheck, 0, ""},
      {{"--check", "--warning=5G", "--critical=1G", "--timeout=30"}, Action::kCheck, 0, ""},
      {{"--check", "--type=tmpfs", "--exclude-type=nfs"}, Action::kCheck, 0, ""},
      {{"--list", "-t", "ext4", "-x", "tmpfs", "--total", "--output=size,target"},
       Action::kList,
       0,
       ""},
      {{"--json", "--type", "ext4,xfs"}, Action::kJson, 0, ""},
      {{"-V"}, Action::kVersion, 0, ""},
      // --help and --version still win on a line with --check.
      {{"--check", "--help"}, Action::kUsage, 0, ""},
      {{"--check", "-V"}, Action::kVersion, 0, ""},
      // On a --check line every fault is UNKNOWN.
      {{"--check", "--list"}, Action::kBadUsage, 3, "--check excludes --list and --json"},
      {{"--json", "--check"}, Action::kBadUsage, 3, "--check excludes --list and --json"},
      {{"--check", "-w", "5Q"}, Action::kBadUsage, 3, "bad limit: 5Q"},
      {{"--check", "-c", "101%"}, Action::kBadUsage, 3, "bad limit: 101%"},
      {{"--check", "-c", "-5%"}, Action::kBadUsage, 3, "bad limit: -5%"},
      {{"--check", "-t", "0"}, Action::kBadUsage, 3, "bad timeout: 0"},
      {{"--check", "-t", "2.5"}, Action::kBadUsage, 3, "bad timeout: 2.5"},
      {{"--check", "-x", "/dev/sda1", "-X", "tmpfs", "-N", "ext4"}, Action::kCheck, 0, ""},
      {{"--check", "-g", "data"}, Action::kBadUsage, 3, "-g (--group) is not supported"},
      {{"--check", "--verbose"}, Action::kBadUsage, 3, "-v (--verbose) is not supported"},
      {{"--check", "-u", "parsecs"}, Action::kBadUsage, 3, "bad unit: parsecs"},
      {{"--check", "-K", "5G"}, Action::kBadUsage, 3, "bad limit: 5G"},
      {{"--check", "--bogus"}, Action::kBadUsage, 3, "unknown option: --bogus"},
      {{"--check", "-w"}, Action::kBadUsage, 3, "option needs a value: -w"},
      // A letter among others after a long option is named, never the word before it.
      {{"--check", "-eQz"}, Action::kBadUsage, 3, "unknown option: -Q"},
      {{"--check", "-ep"}, Action::kBadUsage, 3, "option needs a value: -p"},
      {{"--check", "--path"}, Action::kBadUsage, 3, "option needs a value: --path"},
      {{"--check", "--check=1"}, Action::kBadUsage, 3, "option takes no value: --check=1"},
      {{"--check", "--errors-only=1"}, Action::kBadUsage, 3, "option takes no value: --errors"},
      {{"--check", "C:", "D:"}, Action::kCheck, 0, ""},
      {{"C:", "D:"}, Action::kBadUsage, 2, "more than one drive or path"},
      {{"--check", "--total"}, Action::kBadUsage, 3, "--total goes with --list only"},
      {{"--check", "-i"}, Action::kBadUsage, 3, "option needs a value: -i"},
      {{"-A", "-i", "^/boot", "--check"}, Action::kCheck, 0, ""},
      {{"--list", "-i", "-a", "--total"}, Action::kList, 0, ""},
      // Outside --check its options mean nothing; outside the drive modes theirs neither.
      {{"-w", "10%"}, Action::kBadUsage, 2, "--warning (-w) goes with --check only"},
      {{"--list", "-c", "5%"}, Action::kBadUsage, 2, "--critical (-c) goes with --check only"},
      {{"--json", "--timeout=3"}, Action::kBadUsage, 2, "--timeout goes with --check only"},
      {{"-t", "ext4"}, Action::kBadUsage, 2, "-t is --type with --list or --json"},
      {{"-x", "ext4"}, Action::kBadUsage, 2, "--exclude-type (-x) goes with --list"},
      {{"--type=ext4"}, Action::kBadUsage, 2, "--type (-t) goes with --list"},
      {{"--total"}, Action::kBadUsage, 2, "--total goes with --list only"},
      {{"--json", "--output"}, Action::kBadUsage, 2, "--output goes with --list only"},
      {{"-a"}, Action::kBadUsage, 2, "--all (-a) goes with --list or --json only"},
      {{"--json", "--all", "-l"}, Action::kJson, 0, ""},
      {{"-l"}, Action::kBadUsage, 2, "--local (-l) goes with --list or --json only"},
      {{"--sort=size"}, Action::kBadUsage, 2, "--sort goes with --list or --json only"},
      {{"--json", "--sort=avail"}, Action::kJson, 0, ""},
      {{"--json", "-i"}, Action::kBadUsage, 2, "--inodes (-i) goes with --list only"},
      {{"--list", "-i", "--output=size"},
       Action::kBadUsage,
       2,
       "--inodes (-i) and --output exclude each other"},
      {{"--list", "--output=itotal,iused,iavail,ipcent,source"}, Action::kList, 0, ""},
      {{"--list", "--output=size,bogus"}, Action::kBadUsage, 2, "unknown column: bogus"},
      {{"--list", "--output=size,used,size"}, Action::kBadUsage, 2, "column named twice: size"},
      {{"--list", "--output=size,,used"}, Action::kBadUsage, 2, "a column name is empty"},
      {{"--list", "--type=ext4,"}, Action::kBadUsage, 2, "a file system type is empty"},
      {{"--t"}, Action::kBadUsage, 2, "ambiguous option: --t (--timeout, --type, --total)"},
  };
  for (const Case& c : cases) {
    const CommandLine line = parseArguments(c.arguments);
    std::string shown;
    for (std::string_view a : c.arguments)
      shown += std::string(a) + " ";
    EXPECT_EQ(line.action, c.action) << shown << line.error;
    if (c.action == Action::kBadUsage) {
      EXPECT_EQ(line.errorStatus, c.errorStatus) << shown;
      EXPECT_NE(line.error.find(c.error), std::string::npos) << shown << line.error;
    }
  }
}

// df's options of --list: -h is df's there and the usage text everywhere else, the last unit
// wins, and the message of a refused option names that option.
TEST(CommandLine, DfsOptionsInTheList) {
  using Kind = SizeUnit::Kind;
  struct Case {
    std::vector<std::string_view> arguments;
    Action action;
    std::string_view error;  // kBadUsage: a piece of the message
    Kind kind = Kind::kHuman;
    uint64_t blockBytes = 1024;
    bool unitGiven = false;
  };
  const Case cases[] = {
      {{"--list"}, Action::kList, ""},
      {{"--list", "-h"}, Action::kList, "", Kind::kHuman, 1024, true},
      {{"-h", "--list"}, Action::kList, "", Kind::kHuman, 1024, true},
      {{"--li", "-ih"}, Action::kList, "", Kind::kHuman, 1024, true},
      {{"--list", "--human-readable"}, Action::kList, "", Kind::kHuman, 1024, true},
      {{"--list", "-H"}, Action::kList, "", Kind::kHumanSi, 1024, true},
      {{"--list", "--si"}, Action::kList, "", Kind::kHumanSi, 1024, true},
      {{"--list", "-k"}, Action::kList, "", Kind::kBlocks, 1024, true},
      {{"--list", "-B", "1M"}, Action::kList, "", Kind::kBlocks, 1 << 20, true},
      {{"--list", "--block-size=1MB"}, Action::kList, "", Kind::kBlocks, 1'000'000, true},
      {{"--list", "-B1", "-h"}, Action::kList, "", Kind::kHuman, 1024, true},
      {{"--list", "-h", "-k"}, Action::kList, "", Kind::kBlocks, 1024, true},
      {{"--list", "-H", "-B", "1"}, Action::kList, "", Kind::kBlocks, 1, true},
      {{"--list", "-lTP"}, Action::kList, ""},
      {{"--list", "--sort=use%"}, Action::kList, ""},
      {{"--list", "--sort=pcent"}, Action::kList, ""},
      // -h stays the usage text without --list, --help on every line.
      {{"-h"}, Action::kUsage, ""},
      {{"--json", "-h"}, Action::kUsage, ""},
      {{"--check", "-h"}, Action::kUsage, ""},
      {{"--list", "--help"}, Action::kUsage, ""},
      {{"--", "--list", "-h"}, Action::kBadUsage, "more than one drive or path"},
      // Refused, by the option at fault.
      {{"--list", "-Qz"}, Action::kBadUsage, "unknown option: -Q ("},
      {{"--list", "-iQ"}, Action::kBadUsage, "unknown option: -Q ("},
      {{"--json", "-Wz"}, Action::kBadUsage, "unknown option: -W ("},
      {{"--list", "-kB"}, Action::kBadUsage, "option needs a value: -B ("},
      {{"--list", "--block-size"}, Action::kBadUsage, "option needs a value: --block-size ("},
      {{"--list", "--local=1"}, Action::kBadUsage, "option takes no value: --local=1"},
      {{"--list", "--sort=bogus"}, Action::kBadUsage, "unknown sort key: bogus (the keys: letter,"},
      {{"--list", "-B", "1Q"}, Action::kBadUsage, "bad block size: 1Q"},
      {{"--list", "-B", "0"}, Action::kBadUsage, "bad block size: 0"},
      {{"--list", "-B", "1.5M"}, Action::kBadUsage, "bad block size: 1.5M"},
      {{"--list", "-B", "16E"}, Action::kBadUsage, "bad block size: 16E"},
      {{"--list", "-P", "--output"},
       Action::kBadUsage,
       "--portability (-P) and --output exclude each other"},
      {{"--json", "-H"}, Action::kBadUsage, "--si (-H) goes with --list only"},
      {{"-k"}, Action::kBadUsage, "-k goes with --list only"},
      {{"--json", "-B", "1M"}, Action::kBadUsage, "--block-size (-B) goes with --list only"},
      {{"-P"}, Action::kBadUsage, "--portability (-P) goes with --list only"},
      {{"--json", "-T"}, Action::kBadUsage, "--print-type (-T) goes with --list only"},
      {{"--human-readable"}, Action::kBadUsage, "--human-readable (-h) goes with --list only"},
  };
  for (const Case& c : cases) {
    const CommandLine line = parseArguments(c.arguments);
    std::string shown;
    for (std::string_view a : c.arguments)
      shown += std::string(a) + " ";
    EXPECT_EQ(line.action, c.action) << shown << line.error;
    if (c.action == Action::kBadUsage) {
      EXPECT_NE(line.error.find(c.error), std::string::npos) << shown << line.error;
      continue;
    }
    EXPECT_EQ(line.unit.kind, c.kind) << shown;
    EXPECT_EQ(line.unitGiven, c.unitGiven) << shown;
    if (c.kind == Kind::kBlocks) {
      EXPECT_EQ(line.unit.blockBytes, c.blockBytes) << shown;
    }
  }
  const CommandLine l =
      parseArguments(std::vector<std::string_view>{"--list", "-lTP", "--sort=size"});
  EXPECT_TRUE(l.local && l.printType && l.portable);
  EXPECT_EQ(l.sortColumn, listColumnNamed("size"));
}

TEST(CommandLine, WhatTheDriveModesOptionsHold) {
  const std::vector<std::string_view> check = {
      "--check",         "-w", "7.5%", "-c", "2GiB", "-t", "4", "--type=a,b", "--type", "a",
      "--exclude-type=c"};
  const CommandLine c = parseArguments(check);
  ASSERT_EQ(c.action, Action::kCheck) << c.error;
  ASSERT_TRUE(c.check.remaining);
  EXPECT_EQ(c.check.remaining->warning.text, "7.5%");
  EXPECT_EQ(c.check.remaining->critical.threshold(0), uint64_t(2) << 30);
  EXPECT_EQ(c.check.timeout, std::chrono::seconds(4));
  EXPECT_EQ(c.types, (std::vector<std::string>{"a", "b"})) << "each type once";
  EXPECT_EQ(c.excludedTypes, (std::vector<std::string>{"c"}));
  const CommandLine defaults = parseArguments(std::vector<std::string_view>{"--check"});
  ASSERT_TRUE(defaults.check.remaining);
  EXPECT_EQ(defaults.check.remaining->warning.text, "10%");
  EXPECT_EQ(defaults.check.remaining->critical.text, "5%");
  EXPECT_EQ(defaults.check.timeout, std::chrono::seconds(10));

  // -t is a type with --list, and the columns keep the order they are named in, df's names too.
  const std::vector<std::string_view> list = {"--list", "-t", "tmpfs",
                                              "--output=pcent,target,letter"};
  const CommandLine l = parseArguments(list);
  ASSERT_EQ(l.action, Action::kList) << l.error;
  EXPECT_EQ(l.types, (std::vector<std::string>{"tmpfs"}));
  EXPECT_EQ(l.columns, (std::vector<size_t>{*listColumnNamed("use%"), *listColumnNamed("directory"),
                                            *listColumnNamed("letter")}));
  const CommandLine all = parseArguments(std::vector<std::string_view>{"--list", "--output"});
  EXPECT_EQ(all.columns.size(), listColumnCount()) << "--output alone: every column";
}

TEST(CommandLine, TheUsageTextFitsEightyColumns) {
  const std::string text = usageText();
  ASSERT_TRUE(text.ends_with("\n"));
  size_t lines = 0;
  for (size_t start = 0; start < text.size(); ++lines) {
    const size_t end = text.find('\n', start);
    const std::string line = text.substr(start, end - start);
    EXPECT_LE(line.size(), 80u) << "line " << lines + 1 << ": " << line;
    EXPECT_EQ(line.find('\t'), std::string::npos) << line;
    start = end + 1;
  }
  EXPECT_GT(lines, 40u);
  // The two meanings of -h, and the way to keep a set -e script running.
  EXPECT_NE(text.find("-h             this text, except with --list, where it is df's -h"),
            std::string::npos);
  EXPECT_NE(text.find("|| status=$?"), std::string::npos);
  for (const char* option : {"--si", "--block-size", "--portability", "--print-type", "--local",
                             "--sort=KEY", "--human-readable"})
    EXPECT_NE(text.find(option), std::string::npos) << option;
}

TEST(CommandLine, ADriveToList) {
  EXPECT_EQ(listedDriveLetter("d"), 'D');
  EXPECT_EQ(listedDriveLetter("D:"), 'D');
  EXPECT_EQ(listedDriveLetter("z:"), 'Z');
  EXPECT_EQ(listedDriveLetter(""), 0);
  EXPECT_EQ(listedDriveLetter("D:\\"), 'D');
  EXPECT_EQ(listedDriveLetter("d:\\work"), 'D');
  EXPECT_EQ(listedDriveLetter("d:work"), 'D');
  EXPECT_EQ(listedDriveLetter("D:/data"), 'D');
  EXPECT_EQ(listedDriveLetter("7:"), 0);
  EXPECT_EQ(listedDriveLetter("dx"), 0);
}

TEST(CommandLine, TheTailAsTheProgramReadsIt) {
  struct Case {
    std::string_view raw;
    std::string_view tail;
  };
  const Case cases[] = {
      {"", ""},
      {"   ", ""},
      {" d:", "D:"},
      {"/h", "/H"},
      {"/?", "/?"},
      {"a:  ", "A:  "},                       // trailing blanks stay
      {"c:\rd:", "C:"},                       // up to a carriage return
      {std::string_view("e:\0f:", 5), "E:"},  // or a NUL
      {"\td:", "\tD:"},                       // only blanks are dropped
      {"\xE4x", "\xE4X"},                     // only a-z are upper-cased
  };
  for (const auto& c : cases)
    EXPECT_EQ(programTail(c.raw), c.tail) << c.raw;
}

// A check's line is read in order, as check_disk reads it: each path takes the limits in force
// where it stands, -C clears them, limits that no path took go to the default set, and the unit
// holds for every bare number wherever -u stands.
TEST(CommandLine, TheCheckLineInOrder) {
  constexpr uint64_t kMi = uint64_t(1) << 20;
  struct Path {
    std::string text;
    std::string warning, critical;  // the limits as said back
  };
  struct Case {
    std::vector<std::string_view> arguments;
    std::vector<Path> paths;
    std::optional<std::pair<std::string, std::string>> remaining;
  };
  const Case kCases[] = {
      // check_disk's own example: "all remaining volumes use 100M/50M".
      {{"--check", "-w", "100", "-c", "50", "-C", "-w", "1000", "-c", "500", "-p", "/foo", "-C",
        "-w", "5%", "-c", "3%", "-p", "/bar"},
       {{"/foo", "1000MiB", "500MiB"}, {"/bar", "5%", "3%"}},
       std::pair{"100MiB", "50MiB"}},
      // Every limit went to a path: only the paths are checked.
      {{"--check", "-w", "10%", "-c", "5%", "-p", "/tmp", "-p", "/var", "-C", "-w", "100000", "-c",
        "50000", "-p", "/"},
       {{"/tmp", "10%", "5%"}, {"/var", "10%", "5%"}, {"/", "100000MiB", "50000MiB"}},
       std::nullopt},
      // Arguments are paths in their place; -u after them still sets their unit. A limit given
      // alone is the only one, as in check_disk: /a has no critical limit ("").
      {{"-w", "2", "/a", "--check", "-c", "1", "/b", "-u", "GB"},
       {{"/a", "2GiB", ""}, {"/b", "2GiB", "1GiB"}},
       std::nullopt},
      // A unit on the limit keeps its coreutils meaning; -k is kB, which is KiB.
      {{"--check", "-k", "-w", "5G", "-c", "7"}, {}, std::pair{"5G", "7KiB"}},
      {{"--check", "-u", "bytes", "-w", "786433", "--", "-odd"},
       {{"-odd", "786433 bytes", ""}},
       std::nullopt},
      // Nothing given: the default set with the defaults.
      {{"--check"}, {}, std::pair{"10%", "5%"}},
  };
  for (const Case& c : kCases) {
    const CommandLine line = parseArguments(c.arguments);
    const std::string shown = ::testing::PrintToString(c.arguments);
    ASSERT_EQ(line.action, Action::kCheck) << shown << line.error;
    std::vector<Path> paths;
    for (const check::Step& step : line.check.steps)
      paths.push_back({step.text, step.limits.warning.text, step.limits.critical.text});
    ASSERT_EQ(paths.size(), c.paths.size()) << shown;
    for (size_t i = 0; i < paths.size(); ++i) {
      EXPECT_EQ(paths[i].text, c.paths[i].text) << shown;
      EXPECT_EQ(paths[i].warning, c.paths[i].warning) << shown << " " << paths[i].text;
      EXPECT_EQ(paths[i].critical, c.paths[i].critical) << shown << " " << paths[i].text;
    }
    ASSERT_EQ(line.check.remaining.has_value(), c.remaining.has_value()) << shown;
    if (c.remaining) {
      EXPECT_EQ(line.check.remaining->warning.text, c.remaining->first) << shown;
      EXPECT_EQ(line.check.remaining->critical.text, c.remaining->second) << shown;
    }
  }
  // The bytes behind the texts: MB is MiB, as every unit of -u is a power of 1024.
  const CommandLine mb =
      parseArguments(std::vector<std::string_view>{"--check", "-w", "100", "-c", "50"});
  EXPECT_EQ(mb.check.remaining->warning.threshold(0), 100 * kMi);
  EXPECT_EQ(mb.check.remaining->critical.threshold(0), 50 * kMi);

  // The selections and the other switches of check_disk; --all is -A there.
  const std::vector<std::string_view> selections = {
      "--check", "-W", "10",  "-K",    "5%", "-E", "-p", "/srv", "-R",
      "^/MNT",   "-i", "tmp", "--all", "-e", "-P", "-l", "-x",   "/dev/sdb1"};
  const CommandLine s = parseArguments(selections);
  ASSERT_EQ(s.action, Action::kCheck) << s.error;
  using Kind = check::Step::Kind;
  ASSERT_EQ(s.check.steps.size(), 4u);
  EXPECT_EQ(s.check.steps[0].kind, Kind::kPath);
  EXPECT_TRUE(s.check.steps[0].exact) << "-E holds for the paths after it";
  ASSERT_TRUE(s.check.steps[0].limits.inodeWarning && s.check.steps[0].limits.inodeCritical);
  EXPECT_EQ(s.check.steps[0].limits.inodeWarning->threshold(1000), 100u) << "-W 10 is 10%";
  EXPECT_EQ(s.check.steps[1].kind, Kind::kSelect);
  EXPECT_TRUE(s.check.steps[1].ignoreCase);
  EXPECT_EQ(s.check.steps[2].kind, Kind::kIgnore);
  EXPECT_FALSE(s.check.steps[2].ignoreCase);
  EXPECT_EQ(s.check.steps[3].kind, Kind::kSelect);
  EXPECT_EQ(s.check.steps[3].text, ".*");
  EXPECT_TRUE(s.check.errorsOnly && s.check.inodeData && s.check.localOnly);
  EXPECT_EQ(s.check.excluded, (std::vector<std::string>{"/dev/sdb1"}));
  // Without --check the same letters are the listing's or nothing.
  EXPECT_EQ(parseArguments(std::vector<std::string_view>{"--list", "-i"}).action, Action::kList);
  EXPECT_EQ(parseArguments(std::vector<std::string_view>{"-e"}).action, Action::kBadUsage);
}

}  // namespace
}  // namespace spt
