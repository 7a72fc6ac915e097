// The host's catalog: which file systems it asks without the helper (only memory ones reached
// through memory ones and a local root), and that a drive the stall switch names still waits.
#include "platform/host/drives/host_catalog.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace spt::host
