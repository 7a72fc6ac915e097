// Reading a small file whole (or its start): every block of it, nothing for what cannot be read;
// nothing but a regular file opened, and a cap counted while reading.
#include "platform/host/shared/small_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "support/temp_tree.h"

namespace spt::host {
namespace {

TEST(ReadSmallFile, GivesTheWholeTextOrNothing) {
  test::TempTree tree;
  std::string large;
  for (int i = 0; i < 40000; ++i)
    large += char(i % 251);  // several reads' worth, zero bytes included
  EXPECT_EQ(readSmallFile(tree.file("large", large)), large);
  EXPECT_EQ(readSmallFile(tree.file("empty")), std::string());
  EXPECT_EQ(readSmallFile(tree.path("missing")), std::nullopt);
  // A directory opens but cannot be read: no text rather than an empty one.
  EXPECT_EQ(readSmallFile(tree.dir("folder")), std::nullopt);
  // Only the start when asked: across a block's end too.
  EXPECT_EQ(readSmallFile(tree.path("large"), 20000), large.substr(0, 20000));
  EXPECT_EQ(readSmallFile(tree.path("large"), 100000), large);
}

TEST(ReadRegularFile, OpensNothingButARegularFileAndKeepsToTheCap) {
  test::TempTree tree;
  const std::string ten = tree.file("ten", "0123456789");
  struct Case {
    const char* name;
    std::string path;
    size_t cap;
    int error;  // 0: read
    std::string text;
  };
  const Case kCases[] = {
      {"exactly the cap", ten, 10, 0, "0123456789"},
      {"one past the cap", ten, 9, failure::kTooLarge, ""},
      {"missing", tree.path("missing"), 100, ENOENT, ""},
      {"a directory", tree.dir("folder"), 100, failure::kNotRegular, ""},
      // Without a writer an ordinary open of a FIFO never returns.
      {"a FIFO", tree.fifo("pipe"), 100, failure::kNotRegular, ""},
      {"a device", "/dev/zero", 100, failure::kNotRegular, ""},
      {"a link to a device", tree.link("zero", "/dev/zero"), 100, failure::kNotRegular, ""},
  };
  for (const Case& c : kCases) {
    Result<std::string> file = readRegularFile(c.path, c.cap);
    EXPECT_EQ(file.ok(), c.error == 0) << c.name;
    EXPECT_EQ(file.error(), c.error) << c.name;
    EXPECT_EQ(std::move(file).valueOr(""), c.text) << c.name;
  }
  EXPECT_EQ(readRegularFile(ten, 4, true).valueOr(""), "0123");
  // The kernel's files report size 0 and are read all the same, within the cap.
  const Result<std::string> status = readRegularFile("/proc/self/status", 1 << 20);
  ASSERT_TRUE(status) << failureReason(status.error(), 1 << 20);
  EXPECT_NE(status->find("Name:"), std::string::npos);
  EXPECT_EQ(readRegularFile("/proc/self/status", 16).error(), failure::kTooLarge);
}

TEST(ReadSmallFile, StopsAtTheFirstEntrysLineOrEnd) {
  test::TempTree tree;
  const std::string first = "processor : 0\ncpu MHz : 2400\nflags : a b\n\n";
  const std::string whole = first + "processor : 1\ncpu MHz : 3000\n\n";
  const std::string entries = tree.file("entries", whole);
  const std::string noClock = tree.file("no-clock", "processor : 0\n\nprocessor : 1\n\n");
  struct Case {
    const char* name;
    std::string path;
    ReadUntil until;
    std::string text;
  };
  const Case kCases[] = {
      // The read ends with the piece that completes the line, or the entry.
      {"the line, piece by piece", entries, {"cpu MHz", 10}, first.substr(0, 30)},
      {"the line in the first piece", entries, {"cpu MHz", 512}, whole},
      {"no such line: the entry's end", noClock, {"cpu MHz", 4}, "processor : 0\n\np"},
      {"to the end", entries, {}, whole},
  };
  for (const Case& c : kCases)
    EXPECT_EQ(readSmallFile(c.path, 1 << 20, c.until), c.text) << c.name;
  // Within the cap all the same.
  EXPECT_EQ(readSmallFile(entries, 20, {"cpu MHz", 8}), first.substr(0, 20));
}

TEST(ReadRegularFile, SaysWhy) {
  EXPECT_EQ(failureReason(failure::kTooLarge, 64 * 1024 * 1024), "larger than 64 MiB");
  EXPECT_EQ(failureReason(failure::kNotRegular, 1), "not a regular file");
  EXPECT_EQ(failureReason(ENOENT, 1), "No such file or directory");
}

}  // namespace
}  // namespace spt::host
