// The command line: the Linux options, the one drive or path argument, and the tail as the
// program reads it.
#include "driver/command_line.h"

#include <gtest/gtest.h>

#include <vector>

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
                    kPathOrDrive = Reading::kPathOrDrive, kPath = Reading::kPath;
  const Case cases[] = {
      {{}, Action::kScreen, "", kNone, ""},
      {{"d:"}, Action::kScreen, "d:", kPathOrDrive, ""},
      {{" d:"}, Action::kScreen, " d:", kPathOrDrive, ""},
      {{"   "}, Action::kScreen, "   ", kNone, ""},
      {{"--help"}, Action::kUsage, "", kNone, ""},
      {{"-h"}, Action::kUsage, "", kNone, ""},
      {{"C:", "--help"}, Action::kUsage, "C:", kPathOrDrive, ""},
      {{"--version"}, Action::kVersion, "", kNone, ""},
      {{"--help", "--version"}, Action::kVersion, "", kNone, ""},
      {{"--list"}, Action::kList, "", kNone, ""},
      {{"d:", "--json"}, Action::kJson, "d:", kPathOrDrive, ""},
      {{"--list", "/var/log"}, Action::kList, "/var/log", kPath, ""},
      // The DOS help forms stay help, whatever may exist of that name; the rest are asked as
      // paths first. A name that must be a path: a "/" and more than two characters, or a
      // leading ".".
      {{"/H"}, Action::kScreen, "/H", kHelp, ""},
      {{"/h"}, Action::kScreen, "/h", kHelp, ""},
      {{"/?"}, Action::kScreen, "/?", kHelp, ""},
      {{" /?"}, Action::kScreen, " /?", kHelp, ""},
      {{"/Hxyz"}, Action::kScreen, "/Hxyz", kPathOrDrive, ""},
      {{"--list", "/Hxyz"}, Action::kList, "/Hxyz", kPath, ""},
      {{"--json", "/H"}, Action::kJson, "/H", kPathOrDrive, ""},
      {{"/x"}, Action::kScreen, "/x", kPathOrDrive, ""},
      {{"/xy"}, Action::kScreen, "/xy", kPath, ""},
      {{"data"}, Action::kScreen, "data", kPathOrDrive, ""},
      {{"./data"}, Action::kScreen, "./data", kPath, ""},
      {{".."}, Action::kScreen, "..", kPath, ""},
      {{".x"}, Action::kScreen, ".x", kPath, ""},
      {{"d:\\work"}, Action::kScreen, "d:\\work", kPathOrDrive, ""},
      {{"--", "-x"}, Action::kScreen, "-x", kPathOrDrive, ""},
      {{"--", "-"}, Action::kScreen, "-", kPathOrDrive, ""},
      // Refused, each with its own message; an error wins over every option.
      {{"--bogus"}, Action::kBadUsage, "", kNone, "unknown option: --bogus"},
      {{"-x"}, Action::kBadUsage, "", kNone, "unknown option: -x"},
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

TEST(CommandLine, ADriveToList) {
  EXPECT_EQ(listedDriveLetter("d"), 'D');
  EXPECT_EQ(listedDriveLetter("D:"), 'D');
  EXPECT_EQ(listedDriveLetter("z:"), 'Z');
  EXPECT_EQ(listedDriveLetter(""), 0);
  EXPECT_EQ(listedDriveLetter("D:\\"), 'D');
  EXPECT_EQ(listedDriveLetter("d:\\work"), 'D');
  EXPECT_EQ(listedDriveLetter("d:work"), 0);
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
