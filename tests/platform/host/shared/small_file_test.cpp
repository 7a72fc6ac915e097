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
  using Failure = FileText::Failure;
  test::TempTree tree;
  const std::string ten = tree.file("ten", "0123456789");
  struct Case {
    const char* name;
    std::string path;
    size_t cap;
    Failure failure;
    std::string text;
  };
  const Case kCases[] = {
      {"exactly the cap", ten, 10, Failure::kNone, "0123456789"},
      {"one past the cap", ten, 9, Failure::kTooLarge, ""},
      {"missing", tree.path("missing"), 100, Failure::kCannotOpen, ""},
      {"a directory", tree.dir("folder"), 100, Failure::kNotRegular, ""},
      // Without a writer an ordinary open of a FIFO never returns.
      {"a FIFO", tree.fifo("pipe"), 100, Failure::kNotRegular, ""},
      {"a device", "/dev/zero", 100, Failure::kNotRegular, ""},
      {"a link to a device", tree.link("zero", "/dev/zero"), 100, Failure::kNotRegular, ""},
  };
  for (const Case& c : kCases) {
    const FileText file = readRegularFile(c.path, c.cap);
    EXPECT_EQ(file.failure, c.failure) << c.name;
    EXPECT_EQ(file.text, c.text) << c.name;
  }
  EXPECT_EQ(readRegularFile(ten, 4, true).text, "0123");
  // The kernel's files report size 0 and are read all the same, within the cap.
  const FileText status = readRegularFile("/proc/self/status", 1 << 20);
  EXPECT_TRUE(status) << failureReason(status, 1 << 20);
  EXPECT_NE(status.text.find("Name:"), std::string::npos);
  EXPECT_EQ(readRegularFile("/proc/self/status", 16).failure, Failure::kTooLarge);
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
  FileText file;
  file.failure = FileText::Failure::kTooLarge;
  EXPECT_EQ(failureReason(file, 64 * 1024 * 1024), "larger than 64 MiB");
  file.failure = FileText::Failure::kNotRegular;
  EXPECT_EQ(failureReason(file, 1), "not a regular file");
  file.failure = FileText::Failure::kCannotOpen;
  file.error = ENOENT;
  EXPECT_EQ(failureReason(file, 1), "No such file or directory");
}

}  // namespace
}  // namespace spt::host
