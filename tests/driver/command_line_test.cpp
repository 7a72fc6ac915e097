// The command line: the Linux options, the one drive or path argument, and the tail as the
// program reads it.
#include "driver/command_line.h"

#include <gtest/gtest.h>

#include <vector>

#include "driver/drive_listing.h"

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
      {{"--check", "-x", "tmpfs"}, Action::kBadUsage, 3, "are --type and --exclude-type"},
      {{"--check", "--bogus"}, Action::kBadUsage, 3, "unknown option: --bogus"},
      {{"--check", "-w"}, Action::kBadUsage, 3, "option needs a value: -w"},
      {{"--check", "C:", "D:"}, Action::kBadUsage, 3, "more than one drive or path"},
      {{"--check", "--total"}, Action::kBadUsage, 3, "--total goes with --list only"},
      {{"--check", "-i"}, Action::kBadUsage, 3, "--inodes (-i) goes with --list only"},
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
      {{"-a"}, Action::kBadUsage, 2, "--all (-a) goes with --list only"},
      {{"--json", "--all"}, Action::kBadUsage, 2, "--all (-a) goes with --list only"},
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

TEST(CommandLine, WhatTheDriveModesOptionsHold) {
  const std::vector<std::string_view> check = {
      "--check",         "-w", "7.5%", "-c", "2GiB", "-t", "4", "--type=a,b", "--type", "a",
      "--exclude-type=c"};
  const CommandLine c = parseArguments(check);
  ASSERT_EQ(c.action, Action::kCheck) << c.error;
  EXPECT_EQ(c.limits.warning.text, "7.5%");
  EXPECT_EQ(c.limits.critical.threshold(0), uint64_t(2) << 30);
  EXPECT_EQ(c.timeout, std::chrono::seconds(4));
  EXPECT_EQ(c.types, (std::vector<std::string>{"a", "b"})) << "each type once";
  EXPECT_EQ(c.excludedTypes, (std::vector<std::string>{"c"}));
  const CommandLine defaults = parseArguments(std::vector<std::string_view>{"--check"});
  EXPECT_EQ(defaults.limits.warning.text, "10%");
  EXPECT_EQ(defaults.limits.critical.text, "5%");
  EXPECT_EQ(defaults.timeout, std::chrono::seconds(10));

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

}  // namespace
}  // namespace spt
