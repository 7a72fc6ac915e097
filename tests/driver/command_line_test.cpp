// The command line: arguments joined into the tail, the Linux options, and the tail as the
// program reads it.
#include "driver/command_line.h"

#include <gtest/gtest.h>

#include <vector>

namespace spt {
namespace {

CommandLine parse(std::vector<std::string_view> arguments) {
  return parseArguments(arguments);
}

TEST(CommandLine, ArgumentsAreJoinedWithSingleBlanks) {
  EXPECT_EQ(parse({}).tail, "");
  EXPECT_EQ(parse({"d:"}).tail, "d:");
  EXPECT_EQ(parse({"C:", "extra"}).tail, "C: extra");
  EXPECT_EQ(parse({"", "d:"}).tail, " d:") << "an empty argument still takes its blank";
  EXPECT_FALSE(parse({"C:"}).showVersion);
}

TEST(CommandLine, LinuxOptions) {
  EXPECT_EQ(parse({"--help"}).tail, "/H");
  EXPECT_EQ(parse({"-h"}).tail, "/H");
  EXPECT_EQ(parse({"C:", "--help"}).tail, "/H");
  EXPECT_TRUE(parse({"--version"}).showVersion);
  EXPECT_TRUE(parse({"--help", "--version"}).showVersion);
  // Only the exact words: anything else is a DOS-style tail.
  EXPECT_EQ(parse({"-help"}).tail, "-help");
  EXPECT_FALSE(parse({"--versions"}).showVersion);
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
