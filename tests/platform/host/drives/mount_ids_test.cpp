// Unique mount IDs: the comparison of a row's mount with an answer's, and the map of this
// process's own mount table to the unique IDs (on Linux 6.8 and later).
#include "platform/host/drives/mount_ids.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <string>

#include "platform/host/drives/drive_map.h"
#include "platform/host/shared/small_file.h"

namespace spt::host {
namespace {

TEST(MountKeys, AreOneMountByUniqueIdsWhereBothAreKnown) {
  struct Case {
    MountKey expected, found;
    bool same;
  };
  const Case cases[] = {
      {{72, 900}, {72, 900}, true},
      {{72, 900}, {72, 901}, false},  // the number taken by a mount made since
      {{72, 900}, {73, 900}, true},   // the unique ID decides
      {{72, 0}, {72, 901}, true},     // one side unknown: by number, as before Linux 6.8
      {{72, 900}, {72, 0}, true},
      {{72, 0}, {73, 0}, false},
      {{72, kMountGone}, {72, 901}, false},  // came and went while the table was read
  };
  for (const Case& c : cases)
    EXPECT_EQ(sameMount(c.expected, c.found), c.same)
        << c.expected.id << "/" << c.expected.unique << " " << c.found.id << "/" << c.found.unique;
}

TEST(UniqueMountIds, MapEveryRowOfThisProcesssTable) {
  std::string text;
  int reads = 0;
  const auto unique = readWithUniqueMountIds([&] {
    ++reads;
    text = readRegularFile("/proc/self/mountinfo", kMountTableCap).valueOr("");
  });
  EXPECT_GE(reads, 1);
  if (unique.empty()) GTEST_SKIP() << "no listmount and statmount here (before Linux 6.8)";
  const std::vector<MountEntry> entries = parseMountTable(text);
  ASSERT_FALSE(entries.empty());
  for (const MountEntry& e : entries)
    EXPECT_TRUE(unique.contains(e.mountId)) << e.mountId << " " << e.target;
  // The root's, as statx gives both.
  struct statx byNumber {
  }, byUnique{};
  ASSERT_EQ(statx(AT_FDCWD, "/", 0, STATX_MNT_ID, &byNumber), 0);
  ASSERT_EQ(statx(AT_FDCWD, "/", 0, kStatxMountIdUnique, &byUnique), 0);
  ASSERT_TRUE(byUnique.stx_mask & kStatxMountIdUnique);
  EXPECT_EQ(unique.at(byNumber.stx_mnt_id), byUnique.stx_mnt_id);
}

}  // namespace
}  // namespace spt::host
