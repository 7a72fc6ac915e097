// The screen's form of a long directory: what is kept of it in the room given.
#include "platform/host/drives/dos_drives.h"

#include <gtest/gtest.h>

#include <string>

namespace spt::host {
namespace {

TEST(ShortenedDirectory, KeepsTheFirstComponentAndTheTailThatFit) {
  struct Case {
    std::string directory;
    size_t room;
    std::string shown;
  };
  const std::string long46(46, 'x');
  const Case kCases[] = {
      {"", 46, ""},
      {long46, 46, long46},  // ends in column 66: kept
      {"home\\" + std::string(30, 'u') + "\\work\\spacetab\\src\\report", 46,
       "home\\...\\work\\spacetab\\src\\report"},
      {"home\\user\\a\\b\\c", 12, "home\\...\\b\\c"},
      {"home\\user\\a\\b\\ccccc", 12, "...\\b\\ccccc"},  // beside home "ccccc" would not fit
      {std::string(40, 'f') + "\\middle\\last", 46, "...\\middle\\last"},
      {"home\\" + std::string(50, 'n'), 46, "..." + std::string(43, 'n')},
      {std::string(60, 'o'), 46, "..." + std::string(43, 'o')},
  };
  for (const Case& c : kCases) {
    const std::string shown = shortenedDirectory(c.directory, c.room);
    EXPECT_EQ(shown, c.shown) << c.directory;
    EXPECT_LE(shown.size(), c.room) << c.directory;
  }
}

}  // namespace
}  // namespace spt::host
