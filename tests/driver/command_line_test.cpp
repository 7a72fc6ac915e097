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
    bool maybePath;
    std::string_view error;  // a piece of the message, for kBadUsage
  };
  const Case cases[] = {
      {{}, Action::kScreen, "", false, ""},
      {{"d:"}, Action::kScreen, "d:", false, ""},
      {{" d:"}, Action::kScreen, " d:", false, ""},
      {{"--help"}, Action::kUsage, "", false, ""},
      {{"-h"}, Action::kUsage, "", false, ""},
      {{"C:", "--help"}, Action::kUsage, "C:", false, ""},
      {{"--version"}, Action::kVersion, "", false, ""},
      {{"--help", "--version"}, Action::kVersion, "", false, ""},
      {{"--list"}, Action::kList, "", false, ""},
      {{"d:", "--json"}, Action::kJson, "d:", false, ""},
      {{"--list", "/var/log"}, Action::kList, "/var/log", true, ""},
      // The DOS help forms stay help, whatever directory may exist; others may be paths.
      {{"/H"}, Action::kScreen, "/H", false, ""},
      {{"/h"}, Action::kScreen, "/h", false, ""},
      {{"/?"}, Action::kScreen, "/?", false, ""},
      {{"/Hxyz"}, Action::kScreen, "/Hxyz", true, ""},
      {{"./data"}, Action::kScreen, "./data", true, ""},
      {{".."}, Action::kScreen, "..", true, ""},
      {{"--", "-x"}, Action::kScreen, "-x", false, ""},
      {{"--", "-"}, Action::kScreen, "-", false, ""},
      // Refused, each with its own message; an error wins over every option.
      {{"--bogus"}, Action::kBadUsage, "", false, "unknown option: --bogus"},
      {{"-x"}, Action::kBadUsage, "", false, "unknown option: -x"},
      {{"-"}, Action::kBadUsage, "", false, "unknown option: -"},
      {{"-help"}, Action::kBadUsage, "", false, "unknown option: -e"},
      {{"--versions"}, Action::kBadUsage, "", false, "unknown option: --versions"},
      {{"--version=2"}, Action::kBadUsage, "", false, "option takes no value: --version=2"},
      {{"--help", "--bogus=1"}, Action::kBadUsage, "", false, "unknown option: --bogus"},
      {{"--list", "--json"}, Action::kBadUsage, "", false, "--list and --json exclude each other"},
      {{"C:", "D:"}, Action::kBadUsage, "", false, "more than one drive or path: C: D:"},
      {{"-\x1b[2J"}, Action::kBadUsage, "", false, "-\\x1B"},
  };
  for (const Case& c : cases) {
    const CommandLine line = parseArguments(c.arguments);
    std::string shown;
    for (std::string_view a : c.arguments)
      shown += std::string(a) + " ";
    EXPECT_EQ(line.action, c.action) << shown;
    EXPECT_EQ(line.argument, c.argument) << shown;
    EXPECT_EQ(line.maybePath, c.maybePath) << shown;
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
  EXPECT_EQ(listedDriveLetter("D:\\"), 0);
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
