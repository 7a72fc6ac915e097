// The host's catalog: which file systems it asks without the helper (only memory ones reached
// through memory ones and a local root), that a drive the stall switch names still waits, and
// that a row is asked only of the mount it names.
#include "platform/host/drives/host_catalog.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "platform/host/drives/host_drives.h"
#include "support/temp_tree.h"

namespace spt::host {
namespace {

using namespace std::chrono_literals;

MountEntry mount(std::string target, std::string type, std::string source) {
  return {std::move(target), std::move(type), std::move(source), "/", 0};
}

// The entries as a mountinfo file in tree, each mount its own device.
std::string mountTable(test::TempTree& tree, const std::vector<MountEntry>& mounts) {
  std::string text;
  for (size_t i = 0; i < mounts.size(); ++i) {
    const MountEntry& m = mounts[i];
    const std::string n = std::to_string(i + 20);
    text += n + " 1 0:" + n + " " + m.root + " " + m.target + " rw - " + m.fsType + " " +
            (m.source.empty() ? "none" : m.source) + " rw\n";
  }
  return tree.file("mountinfo", text);
}

HostDriveOptions oneDrive(const std::string& dir, std::string table, std::string stalled = "") {
  HostDriveOptions o;
  o.driveList = "C=" + dir;
  o.workingDirectory = dir;
  o.queryBound = 200ms;
  o.stalledDrives = std::move(stalled);
  o.mountTable = std::move(table);
  return o;
}

TEST(HostCatalog, AsksHereOnlyWhatCannotKeepItWaiting) {
  const MountEntry root = mount("/", "ext4", "/dev/sda1");
  struct Case {
    const char* name;
    std::vector<MountEntry> mounts;
    const char* dir;
    bool here;
  };
  const Case kCases[] = {
      {"TmpfsOnALocalRoot", {root, mount("/tmp/x", "tmpfs", "tmpfs")}, "/tmp/x/deep", true},
      {"TmpfsUnderTmpfs",
       {root, mount("/run", "tmpfs", "tmpfs"), mount("/run/user/0", "tmpfs", "tmpfs")},
       "/run/user/0",
       true},
      {"TheRootItself", {root}, "/home", false},
      {"TmpfsUnderFuse",
       {root, mount("/mnt/f", "fuse.sshfs", "host:"), mount("/mnt/f/t", "tmpfs", "tmpfs")},
       "/mnt/f/t",
       false},
      {"AMemoryRoot",
       {mount("/", "tmpfs", "none"), mount("/tmp/x", "tmpfs", "tmpfs")},
       "/tmp/x",
       true},
      {"TmpfsOnANetworkRoot",
       {mount("/", "nfs", "server:/export"), mount("/tmp/x", "tmpfs", "tmpfs")},
       "/tmp/x",
       false},
      {"TmpfsHiddenByALaterMount",
       {root, mount("/mnt/m", "tmpfs", "tmpfs"), mount("/mnt/m", "fuse", "x")},
       "/mnt/m",
       false},
      {"AnotherSpellingOfTheDirectory",
       {root, mount("/tmp/x", "tmpfs", "tmpfs")},
       "/tmp//x/./y/..",
       true},
  };
  for (const Case& c : kCases) {
    test::TempTree tree;
    HostDrives drives(oneDrive(tree.root(), mountTable(tree, c.mounts)));
    HostCatalog catalog(drives);
    EXPECT_EQ(catalog.answersAtOnce(c.dir), c.here) << c.name;
  }
}

TEST(HostCatalog, AStalledMemoryDriveStillWaitsForItsHelper) {
  test::TempTree tree;
  const std::string table =
      mountTable(tree, {mount("/", "ext4", "/dev/sda1"), mount(tree.root(), "tmpfs", "tmpfs")});
  HostDrives stalled(oneDrive(tree.root(), table, "C"));
  HostCatalog catalog(stalled);
  ASSERT_TRUE(catalog.answersAtOnce(tree.root()));
  const CatalogFigures figures = catalog.ask(catalog.drives().at(0)).value().figures;
  EXPECT_EQ(figures.state, CatalogFigures::State::kNotReady);
  EXPECT_EQ(figures.dosError, 71);

  HostDrives answering(oneDrive(tree.root(), table));
  HostCatalog here(answering);
  const CatalogFigures ready = here.ask(here.drives().at(0)).value().figures;
  EXPECT_EQ(ready.state, CatalogFigures::State::kReady);
  EXPECT_GT(ready.totalBytes, 0u);
  EXPECT_FALSE(ready.label.has_value()) << "a memory file system is not asked for a label";
}

TEST(HostCatalog, TheMountsTheMapLeavesOutWithTheirReasons) {
  // An automount point and a hidden mount are named but never asked: asking the one would
  // mount it, the other's directory leads to the mount above it.
  test::TempTree tree;
  const std::string table =
      mountTable(tree, {mount("/", "ext4", "/dev/sda1"), mount("/proc", "proc", "proc"),
                        mount("/net", "autofs", "auto.net"), mount("/mnt/m", "tmpfs", "spt-under"),
                        mount("/mnt/m", "ext4", "/dev/sdb1"), mount("/tmp", "tmpfs", "tmpfs")});
  struct Row {
    std::string directory, leftOut, source;
    bool askable;
  };
  struct Case {
    const char* name;
    std::optional<std::string> driveList;
    std::vector<Row> rows;
  };
  const Case kCases[] = {
      {"the automatic map",
       std::nullopt,
       {{"/proc", "pseudo file system", "proc", true},
        {"/net", "automount point, not asked (that would mount it)", "auto.net", false},
        {"/mnt/m", "hidden by a later mount on it, not asked", "spt-under", false}}},
      {"a drive list: every other mount is left out",
       "C=/;D=/tmp",
       {{"/proc", "pseudo file system", "proc", true},
        {"/net", "automount point, not asked (that would mount it)", "auto.net", false},
        {"/mnt/m", "hidden by a later mount on it, not asked", "spt-under", false},
        {"/mnt/m", "not in SPACETAB_DRIVES", "/dev/sdb1", true}}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    HostDriveOptions o;
    o.mountTable = table;
    o.driveList = c.driveList;
    o.workingDirectory = "/";
    o.queryBound = 200ms;
    HostDrives drives(o);
    HostCatalog catalog(drives);
    catalog.drives();
    const std::vector<CatalogDrive> left = catalog.leftOutDrives();
    ASSERT_EQ(left.size(), c.rows.size());
    for (size_t i = 0; i < left.size(); ++i) {
      EXPECT_EQ(left[i].letter, 0);
      EXPECT_EQ(left[i].directory, c.rows[i].directory);
      EXPECT_EQ(left[i].leftOut, c.rows[i].leftOut);
      EXPECT_EQ(left[i].source, c.rows[i].source);
      EXPECT_EQ(left[i].askable, c.rows[i].askable) << left[i].directory;
      EXPECT_NE(left[i].device, 0u);
      if (!left[i].askable) {
        // /net does not exist here: asked, it would be an invalid drive.
        EXPECT_EQ(catalog.ask(left[i])->figures.state, CatalogFigures::State::kNotAsked);
      }
    }
  }
}

TEST(HostCatalog, MountOptionsOnlyForAReportThatShowsThem) {
  // The options are named from the mount table (for --json); a catalog told to leave them out
  // (--list, --check) names every drive, lettered or left out, without them.
  test::TempTree tree;
  const std::string table =
      mountTable(tree, {mount("/", "ext4", "/dev/sda1"), mount("/proc", "proc", "proc"),
                        mount("/tmp", "tmpfs", "tmpfs")});
  for (const bool leftOut : {false, true}) {
    SCOPED_TRACE(leftOut ? "left out" : "named");
    HostDriveOptions o;
    o.mountTable = table;
    o.workingDirectory = "/";
    o.queryBound = 200ms;
    HostDrives drives(o);
    HostCatalog catalog(drives);
    if (leftOut) catalog.leaveOutOptions();
    std::vector<CatalogDrive> all = catalog.drives();
    const std::vector<CatalogDrive> more = catalog.leftOutDrives();
    all.insert(all.end(), more.begin(), more.end());
    ASSERT_GE(all.size(), 3u);
    for (const CatalogDrive& d : all) {
      ASSERT_EQ(d.options.has_value(), !leftOut) << d.directory;
      if (d.options) {
        EXPECT_EQ(*d.options, (std::vector<std::string>{"rw"})) << d.directory;
      }
      EXPECT_FALSE(d.type.empty()) << d.directory;
    }
  }
}

// The mount ID the kernel gives the mount holding path.
uint64_t mountIdOf(const std::string& path) {
  struct statx sx {};
  if (statx(AT_FDCWD, path.c_str(), 0, STATX_MNT_ID, &sx) != 0 || !(sx.stx_mask & STATX_MNT_ID))
    return 0;
  return sx.stx_mnt_id;
}

TEST(HostCatalog, ARowIsAskedOnlyOfTheMountItNames) {
  // The table names the tree's directory as a tmpfs of its own. Opened, the directory shows
  // the mount the kernel really has there: with that mount's ID the row is asked; with another
  // the mount it was named for has gone (unmounted since the table was read), and the row is
  // left out, on the screen an invalid drive. Asked here (a memory file system on a local
  // root) and in the helper (below a network root) alike.
  test::TempTree tree;
  const std::string dir = tree.dir("mnt");
  const uint64_t real = mountIdOf(dir);
  if (real == 0) GTEST_SKIP() << "no mount IDs from statx here";
  struct Case {
    const char* name;
    uint64_t id;
    const char* rootSource;
    bool asked;
  };
  const Case kCases[] = {
      {"TheSameMountHere", real, "/dev/sda1", true},
      {"AnotherMountHere", real + 100'000, "/dev/sda1", false},
      {"TheSameMountInTheHelper", real, "server:/x", true},
      {"AnotherMountInTheHelper", real + 100'000, "server:/x", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string table =
        tree.file("mountinfo", std::to_string(real + 200'000) + " 1 8:1 / / rw - ext4 " +
                                   c.rootSource + " rw\n" + std::to_string(c.id) + " 1 0:77 / " +
                                   dir + " rw - tmpfs spt-test rw\n");
    HostDriveOptions o;
    o.mountTable = table;
    o.workingDirectory = "/";
    HostDrives drives(o);
    ASSERT_EQ(drives.map().directory(4), dir);
    HostCatalog catalog(drives);
    EXPECT_EQ(catalog.answersAtOnce(dir), std::string(c.rootSource).starts_with("/dev/"));
    const std::vector<CatalogDrive> rows = catalog.drives();
    ASSERT_EQ(rows.size(), 2u);
    const std::optional<CatalogEntry> entry = catalog.ask(rows[1]);
    EXPECT_EQ(entry.has_value(), c.asked);
    if (entry) {
      EXPECT_EQ(entry->figures.state, CatalogFigures::State::kReady);
      EXPECT_EQ(entry->drive.type, "tmpfs");
    }
    EXPECT_EQ(drives.diskFree(4).has_value(), c.asked);
    EXPECT_EQ(drives.volumeLabel(4).error() == dos_error::kPathNotFound, !c.asked);
  }
}

}  // namespace
}  // namespace spt::host
