// Reading a small file whole (or its start): every block of it, nothing for what cannot be read.
#include "platform/host/shared/small_file.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace spt::host
