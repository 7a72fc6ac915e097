// Drive letters: the SPACETAB_DRIVES list with its messages, the automatic map from mount
// tables (fixtures, and this machine's own), and the working directory's place in a map.
#include "platform/host/drives/drive_map.h"

#include <sys/sysmacros.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

#include "support/temp_tree.h"

namespace spt::host {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

constexpr int A = 1, C = 3, D = 4, E = 5;

std::map<char, std::string> letters(const DriveMap& map) {
  std::map<char, std::string> out;
  for (int d : map.drives())
    out[char('A' + d - 1)] = *map.directory(d);
  return out;
}

TEST(DriveList, EntriesWithBlanksAndLooseSpacing) {
  const DriveMapResult r = parseDriveList(" c = / ;;D=/home/ ; E=/mnt/usb stick;z=/x//y/.;");
  EXPECT_THAT(r.messages, IsEmpty());
  EXPECT_EQ(letters(r.map),
            (std::map<char, std::string>{
                {'C', "/"}, {'D', "/home"}, {'E', "/mnt/usb stick"}, {'Z', "/x/y"}}));
}

TEST(DriveList, EmptyListIsAMapWithoutDrives) {
  const DriveMapResult r = parseDriveList("");
  EXPECT_THAT(r.messages, IsEmpty());
  EXPECT_THAT(r.map.drives(), IsEmpty());
}

TEST(DriveList, EachBadEntryIsNamedOnceAndLeftOut) {
  const DriveMapResult r =
      parseDriveList("C=/;junk;1=/x;DD=/y;D=;E=relative/dir;C=/again;F=/fine;G\x1B=/z");
  EXPECT_EQ(letters(r.map), (std::map<char, std::string>{{'C', "/"}, {'F', "/fine"}}));
  EXPECT_THAT(
      r.messages,
      ElementsAre(
          "spt: SPACETAB_DRIVES: \"junk\" is not LETTER=DIRECTORY; entry ignored",
          "spt: SPACETAB_DRIVES: \"1=/x\" does not start with a drive letter A to Z; entry ignored",
          "spt: SPACETAB_DRIVES: \"DD=/y\" does not start with a drive letter A to Z; entry "
          "ignored",
          "spt: SPACETAB_DRIVES: \"D=\" gives no directory; entry ignored",
          "spt: SPACETAB_DRIVES: \"E=relative/dir\" gives no absolute directory (one starting "
          "with /); entry ignored",
          "spt: SPACETAB_DRIVES: \"C=/again\" names a drive letter given before; entry ignored",
          "spt: SPACETAB_DRIVES: \"G\\x1B=/z\" does not start with a drive letter A to Z; entry "
          "ignored"));
}

TEST(DriveList, OnlyTheLettersAToZInEitherCaseNameADrive) {
  // The characters either side of A-Z and a-z are no drive letters.
  const DriveMapResult r = parseDriveList("@=/a;[=/b;`=/c;{=/d;a=/e;Z=/f;\xC1=/g");
  EXPECT_EQ(letters(r.map), (std::map<char, std::string>{{'A', "/e"}, {'Z', "/f"}}));
  EXPECT_EQ(r.messages.size(), 5u);
  for (const std::string& message : r.messages)
    EXPECT_THAT(message, HasSubstr("does not start with a drive letter A to Z"));
}

TEST(DriveList, DirectoriesAreNormalisedByName) {
  const std::pair<const char*, const char*> cases[] = {
      {"/", "/"},
      {"//", "/"},
      {"/a/b/", "/a/b"},
      {"/a//b/./c", "/a/b/c"},
      {"/a/b/../c", "/a/c"},
      {"/..", "/"},
      {"/a b/ c ", "/a b/ c "},
      // Names that only begin with dots are names; a lone dot or two at the end are not.
      {"/.x/..y/...", "/.x/..y/..."},
      {"/a/.", "/a"},
      {"/a/..", "/"},
      {"/.", "/"},
      {"a/b", "/a/b"},
  };
  for (const auto& [in, out] : cases)
    EXPECT_EQ(normalizeDirectory(in), out) << in;
}

// A mount table as the kernel writes it, with blanks and a tab escaped.
constexpr char kMountInfo[] =
    "22 28 0:21 / /proc rw,relatime - proc proc rw\n"
    "23 28 0:22 / /sys rw - sysfs sysfs rw\n"
    "24 28 0:6 / /dev rw - devtmpfs udev rw\n"
    "25 24 0:24 / /dev/shm rw - tmpfs tmpfs rw\n"
    "26 28 0:25 / /run rw - tmpfs tmpfs rw\n"
    "27 26 0:26 / /run/user/1000 rw - tmpfs tmpfs rw\n"
    "28 1 8:2 / / rw - ext4 /dev/sda2 rw\n"
    "29 28 0:27 / /boot/efi rw - autofs systemd-1 rw\n"
    "30 29 8:1 / /boot/efi rw - vfat /dev/sda1 rw\n"
    "31 28 8:3 / /home rw - ext4 /dev/sda3 rw\n"
    "32 28 8:3 /me/shared /srv/shared rw - ext4 /dev/sda3 rw\n"
    "33 28 8:2 /var/tmp /tmp/bound rw - ext4 /dev/sda2 rw\n"
    "34 28 7:0 / /snap/core/123 ro - squashfs /dev/loop0 ro\n"
    "35 28 0:30 / /tmp rw - tmpfs tmpfs rw\n"
    "36 28 8:17 / /mnt/usb\\040stick rw - vfat /dev/sdb1 rw\n"
    "37 23 0:31 / /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n"
    "38 28 0:40 / /media/net rw - nfs4 server:/export rw\n"
    "39 28 2:0 / /media/floppy rw - vfat /dev/fd0 rw\n"
    "40 22 0:41 / /proc/sys/fs/binfmt_misc rw - binfmt_misc binfmt_misc rw\n"
    "41 26 8:33 / /run/media/me/DISK rw - exfat /dev/sdc1 rw\n"
    "42 28 8:49 / /mnt/tab\\011dir rw - ext4 /dev/sdd1 rw\n"
    "43 28 0:50 / /aa/bind rw - xfs /dev/sde1 rw\n"
    "44 28 0:50 /sub /zz rw - xfs /dev/sde1 rw\n"
    "45 28 0:51 / /var/lib/lxcfs rw - fuse.lxcfs lxcfs rw\n";

TEST(MountTable, AutomaticMapLeavesOutVirtualAndRepeatedFileSystems) {
  test::TempTree tree;
  const auto entries = readMountTable(tree.file("mountinfo", kMountInfo));
  ASSERT_EQ(entries.size(), 24u);
  EXPECT_EQ(entries[14].target, "/mnt/usb stick");
  EXPECT_EQ(entries[14].device, uint64_t(makedev(8, 17)));

  EXPECT_EQ(letters(driveMapFromMounts(entries)),
            (std::map<char, std::string>{{'A', "/media/floppy"},
                                         {'C', "/"},
                                         {'D', "/boot/efi"},
                                         {'E', "/home"},
                                         {'F', "/media/net"},
                                         {'G', "/mnt/tab\tdir"},
                                         {'H', "/mnt/usb stick"},
                                         {'I', "/run/media/me/DISK"},
                                         {'J', "/tmp"},
                                         {'K', "/zz"}}));
  // Each letter stands for the mount visible at its directory: at /boot/efi the vfat mounted
  // over the automount point.
  const DriveMap map = driveMapFromMounts(entries);
  EXPECT_EQ(map.mountIds[C - 1], 28u);
  EXPECT_EQ(map.mountIds[D - 1], 30u);
  EXPECT_EQ(map.mountIds[A - 1], 39u);
  EXPECT_EQ(map.mountIds['K' - 'A'], 44u);
  EXPECT_EQ(map.mountIds['B' - 'A'], std::nullopt);
}

TEST(MountTable, WhyEachMountHasNoLetter) {
  // The same rules as the map's, said for each mount of the table in its order.
  test::TempTree tree;
  const auto entries = readMountTable(tree.file("mountinfo", kMountInfo));
  std::vector<std::pair<std::string, std::string>> said;
  for (const MountVerdict& v : mountVerdicts(entries))
    said.emplace_back(v.mount->target, leftOutReason(v));
  EXPECT_THAT(
      said, ElementsAre(
                std::pair("/proc", "pseudo file system"), std::pair("/sys", "pseudo file system"),
                std::pair("/dev", "pseudo file system"),
                std::pair("/dev/shm", "memory file system under /dev"),
                std::pair("/run", "memory file system under /run"),
                std::pair("/run/user/1000", "memory file system under /run"), std::pair("/", ""),
                std::pair("/boot/efi", "hidden by a later mount on it, not asked"),
                std::pair("/boot/efi", ""), std::pair("/home", ""),
                std::pair("/srv/shared", "same file system as /home"),
                std::pair("/tmp/bound", "same file system as /"),
                std::pair("/snap/core/123", "snap image"), std::pair("/tmp", ""),
                std::pair("/mnt/usb stick", ""), std::pair("/sys/fs/cgroup", "pseudo file system"),
                std::pair("/media/net", ""), std::pair("/media/floppy", ""),
                std::pair("/proc/sys/fs/binfmt_misc", "pseudo file system"),
                std::pair("/run/media/me/DISK", ""), std::pair("/mnt/tab\tdir", ""),
                std::pair("/aa/bind", "same file system as /zz"), std::pair("/zz", ""),
                std::pair("/var/lib/lxcfs", "pseudo file system")));
  // An automount point is one whatever else it is; a tree is named by its own name.
  const std::vector<MountEntry> more = {
      {"/", "ext4", "/dev/sda1", "/", 1},
      {"/proc/sys/fs/binfmt_misc", "autofs", "systemd-1", "/", 2},
      {"/sys/kernel/x", "ext4", "/dev/sdb1", "/", 3},
      {"/net", "autofs", "auto.net", "/", 4},
  };
  const std::vector<MountVerdict> verdicts = mountVerdicts(more);
  ASSERT_EQ(verdicts.size(), 4u);
  EXPECT_EQ(verdicts[1].leftOut, LeftOut::kAutomount);
  EXPECT_EQ(leftOutReason(verdicts[2]), "under /sys");
  EXPECT_EQ(leftOutReason(verdicts[3]), "automount point, not asked (that would mount it)");
}

TEST(MountTable, OptionsAsFindmntShowsThem) {
  // The mount's options, then the super block's, each once; a comma inside double quotes (an
  // SELinux context) splits nothing, and an escaped blank is a blank.
  const auto entries = parseMountTable(
      "28 1 8:2 / / rw,relatime shared:1 - ext4 /dev/sda2 rw,errors=remount-ro\n"
      "29 28 0:40 / /srv rw,nosuid - tmpfs tmpfs rw,context=\"system_u:object_r:tmp_t:s0:c1,c2\","
      "size=4096k,mode=755\n"
      "30 28 0:41 / /fuse ro - fuse.x a rw,fsname=a\\040b\n");
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(mountOptions(entries[0]),
            (std::vector<std::string>{"rw", "relatime", "errors=remount-ro"}));
  EXPECT_EQ(
      mountOptions(entries[1]),
      (std::vector<std::string>{"rw", "nosuid", "context=\"system_u:object_r:tmp_t:s0:c1,c2\"",
                                "size=4096k", "mode=755"}));
  EXPECT_EQ(mountOptions(entries[2]), (std::vector<std::string>{"ro", "rw", "fsname=a b"}));
}

TEST(MountTable, LinesAsTheKernelWritesThem) {
  // Optional fields before the "-", escaped blanks and backslashes, a source of "none", and
  // lines of another shape, which are skipped.
  test::TempTree tree;
  const auto entries = readMountTable(tree.file(
      "mountinfo",
      "28 1 8:2 / / rw,relatime shared:1 master:3 - ext4 /dev/sda2 rw\n"
      "garbage\n"
      "29 28 259:65537 /dir\\134sub /mnt/a\\040b\\134c rw - fuse.sshfs me@host:/x\\040y rw\n"
      "30 28 0:33 / /no/dash rw ext4 /dev/sdb1 rw\n"
      "31 28 x:1 / /bad/device rw - ext4 /dev/sdc1 rw\n"
      "x 28 0:35 / /bad/id rw - ext4 /dev/sdc1 rw\n"
      "33 28 0:36 / /ro/mount ro,nosuid - ext4 /dev/sdd1 rw\n"
      "34 28 0:37 / /ro/fs rw - ext4 /dev/sde1 ro,errors=remount-ro\n"
      "35 28 0:38 / /errors/only rw - ext4 /dev/sde1 rw,errors=remount-ro\n"
      "32 28 0:34 / /srv/none rw - tmpfs none rw"));
  ASSERT_EQ(entries.size(), 6u);
  EXPECT_EQ(entries[0].mountId, 28u);
  EXPECT_EQ(entries[1].mountId, 29u);
  // Read-only by the mount's options or by its file system's; "remount-ro" is no "ro".
  EXPECT_FALSE(entries[0].readOnly);
  EXPECT_TRUE(entries[2].readOnly);
  EXPECT_TRUE(entries[3].readOnly);
  EXPECT_FALSE(entries[4].readOnly);
  EXPECT_EQ(entries[0].target, "/");
  EXPECT_EQ(entries[0].fsType, "ext4");
  EXPECT_EQ(entries[0].source, "/dev/sda2");
  EXPECT_EQ(entries[1].root, "/dir\\sub");
  EXPECT_EQ(entries[1].target, "/mnt/a b\\c");
  EXPECT_EQ(entries[1].fsType, "fuse.sshfs");
  EXPECT_EQ(entries[1].source, "me@host:/x y");
  EXPECT_EQ(entries[1].device, uint64_t(makedev(259, 65537)));
  EXPECT_EQ(entries[5].target, "/srv/none");  // the last line needs no line feed
  EXPECT_EQ(entries[5].source, "");
}

TEST(MountTable, BindMountNearerTheRootWins) {
  // /zz shows a subtree of the same file system as /aa/deep/bind; /zz is nearer the root.
  const std::vector<MountEntry> entries = {
      {"/", "ext4", "/dev/sda1", "/", 1},
      {"/aa/deep/bind", "xfs", "/dev/sdb1", "/", 7},
      {"/zz", "xfs", "/dev/sdb1", "/sub", 7},
  };
  EXPECT_EQ(letters(driveMapFromMounts(entries)),
            (std::map<char, std::string>{{'C', "/"}, {'D', "/zz"}}));
}

TEST(MountTable, LettersRunOutAtZ) {
  std::vector<MountEntry> entries = {{"/", "ext4", "/dev/sda1", "/", 1}};
  for (int i = 0; i < 30; ++i) {
    const std::string target = "/m/" + std::string(1, char('a' + i / 10)) + std::to_string(i % 10);
    entries.push_back({target, "ext4", "/dev/x", "/", uint64_t(100 + i)});
  }
  const DriveMap map = driveMapFromMounts(entries);
  EXPECT_EQ(map.drives().size(), 24u);  // C: and D: .. Z:
  EXPECT_EQ(*map.directory(26), "/m/c2");
  EXPECT_FALSE(map.has(A));
  // The rest are named, in order, as the file systems without a letter.
  EXPECT_EQ(
      unletteredFileSystems(entries, map),
      (std::vector<std::string>{"/m/c3", "/m/c4", "/m/c5", "/m/c6", "/m/c7", "/m/c8", "/m/c9"}));
  EXPECT_TRUE(unletteredFileSystems(entries, parseDriveList("C=/").map).size() == 30u);
}

TEST(MountTable, TheMountHoldingADirectory) {
  const std::vector<MountEntry> entries = {
      {"/", "ext4", "/dev/sda1", "/", 1},
      {"/home", "xfs", "/dev/sdb1", "/", 2},
      {"/home", "btrfs", "/dev/sdc1", "/", 3},  // mounted over the first: this one shows
      {"/homer", "nfs", "srv:/x", "/", 4},
  };
  const MountIndex index(entries);
  EXPECT_EQ(index.holding("/")->fsType, "ext4");
  EXPECT_EQ(index.holding("/var/log")->fsType, "ext4");
  EXPECT_EQ(index.holding("/home")->fsType, "btrfs");
  EXPECT_EQ(index.holding("/home/me/")->fsType, "btrfs");
  EXPECT_EQ(index.holding("/homer/x")->fsType, "nfs");
  EXPECT_EQ(MountIndex({}).holding("/home"), nullptr);
}

TEST(MountTable, UnreadableTableStillGivesCAsRoot) {
  const DriveMap map = driveMapFromMounts(readMountTable("/nonexistent/mountinfo"));
  EXPECT_EQ(letters(map), (std::map<char, std::string>{{'C', "/"}}));
}

TEST(MountTable, ThisMachine) {
  if (!std::filesystem::exists("/proc/self/mountinfo")) GTEST_SKIP() << "no /proc";
  const auto entries = readMountTable("/proc/self/mountinfo");
  ASSERT_FALSE(entries.empty());
  const DriveMap map = driveMapFromMounts(entries);
  ASSERT_TRUE(map.has(C));
  EXPECT_EQ(*map.directory(C), "/");

  // The visible entry of each mount point, and the device of "/".
  std::map<std::string, const MountEntry*> visible;
  for (const auto& e : entries)
    visible[e.target] = &e;
  std::set<uint64_t> devices = {visible.at("/")->device};
  for (int d : map.drives()) {
    if (d == C) continue;
    const MountEntry* e = visible.at(*map.directory(d));
    EXPECT_FALSE(isVirtualMount(*e)) << e->target << " " << e->fsType;
    EXPECT_TRUE(devices.insert(e->device).second) << "a file system twice: " << e->target;
  }
}

TEST(WorkingPlace, DeepestDriveHoldingTheDirectory) {
  const DriveMap map = parseDriveList("C=/;D=/home;E=/home/me/work;F=/home/me/work").map;
  struct Case {
    const char* cwd;
    int drive;
    std::vector<std::string> below;
  };
  const Case cases[] = {
      {"/", C, {}},
      {"/usr/bin", C, {"usr", "bin"}},
      {"/home", D, {}},
      {"/homework", C, {"homework"}},
      {"/home/me", D, {"me"}},
      {"/home/me/work/src dir", E, {"src dir"}},  // a tie goes to the lower letter
      {"relative", 0, {}},
  };
  for (const Case& c : cases) {
    const WorkingPlace place = locateWorkingDirectory(map, c.cwd);
    EXPECT_EQ(place.drive, c.drive) << c.cwd;
    EXPECT_EQ(place.below, c.below) << c.cwd;
  }
}

TEST(WorkingPlace, UnderNoDrive) {
  const DriveMap map = parseDriveList("D=/data;E=/srv").map;
  EXPECT_EQ(locateWorkingDirectory(map, "/home/me").drive, 0);
  EXPECT_EQ(locateWorkingDirectory(map, "/data/x").drive, D);
  EXPECT_EQ(locateWorkingDirectory(map, "/srv").drive, E);
}

}  // namespace
}  // namespace spt::host
