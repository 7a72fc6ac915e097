// --list's table: df's units and use %, the columns, the layouts, the sums and the order, from a
// simulated PC's catalog and from drives of the host as the catalog describes them.
#include "driver/df_table.h"

#include <gtest/gtest.h>

#include "driver/listing_cases.h"
#include "driver/listing_selection.h"
#include "platform/sim/sim_catalog.h"
#include "platform/sim/sim_machine.h"
#include "platform/space_shares.h"

namespace spt {
namespace {

TEST(DriveListing, SizesAsDfWritesThem) {
  struct Case {
    uint64_t bytes;
    std::string_view text;
  };
  const Case cases[] = {
      {0, "0"},
      {1023, "1023"},
      {1024, "1.0K"},
      {1025, "1.1K"},  // always rounded up
      {10 * 1024 - 1, "10K"},
      {10 * 1024, "10K"},
      {1024 * 1024 - 1, "1.0M"},
      {uint64_t(4) << 20, "4.0M"},
      {uint64_t(252) << 30, "252G"},
      {(uint64_t(1) << 40) * 3 / 2, "1.5T"},
      {UINT64_MAX, "16E"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(humanSize(c.bytes), c.text) << c.bytes;
}

TEST(DriveListing, SizesInDfsOtherUnits) {
  // The figures df -H, -k and -B wrote for tmpfs mounts of 5000 KiB (1236 KiB used) and of
  // 500 KiB (12 KiB used): the size, the used and the available bytes.
  using Kind = SizeUnit::Kind;
  const auto blocks = [](uint64_t bytes, std::string suffix = "") {
    return SizeUnit{Kind::kBlocks, bytes, std::move(suffix)};
  };
  struct Case {
    SizeUnit unit;
    uint64_t bytes[3];
    std::string_view texts[3];
  };
  constexpr uint64_t kBig[] = {5'120'000, 1'265'664, 3'854'336};
  constexpr uint64_t kSmall[] = {512'000, 12'288, 499'712};
  const Case cases[] = {
      {SizeUnit{}, {kBig[0], kBig[1], kBig[2]}, {"4.9M", "1.3M", "3.7M"}},
      {SizeUnit{Kind::kHumanSi}, {kBig[0], kBig[1], kBig[2]}, {"5.2M", "1.3M", "3.9M"}},
      {SizeUnit{Kind::kHumanSi}, {kSmall[0], kSmall[1], kSmall[2]}, {"512k", "13k", "500k"}},
      {SizeUnit{}, {kSmall[0], kSmall[1], kSmall[2]}, {"500K", "12K", "488K"}},
      {blocks(1024), {kBig[0], kBig[1], kBig[2]}, {"5000", "1236", "3764"}},
      {blocks(1 << 20), {kBig[0], kBig[1], kBig[2]}, {"5", "2", "4"}},
      {blocks(1), {kBig[0], kBig[1], kBig[2]}, {"5120000", "1265664", "3854336"}},
      {blocks(1000, "kB"), {kBig[0], kBig[1], kBig[2]}, {"5120kB", "1266kB", "3855kB"}},
      {blocks(1 << 20, "MiB"), {kBig[0], kBig[1], kBig[2]}, {"5MiB", "2MiB", "4MiB"}},
      {blocks(1536), {kSmall[0], kSmall[1], kSmall[2]}, {"334", "8", "326"}},
      {blocks(uint64_t(1) << 60), {UINT64_MAX, 0, 1}, {"16", "0", "1"}},
  };
  for (const Case& c : cases)
    for (size_t i = 0; i < 3; ++i)
      EXPECT_EQ(sizeIn(c.bytes[i], c.unit), c.texts[i])
          << c.bytes[i] << " in " << c.unit.blockBytes;
}

TEST(DriveListing, BlockSizesAsDfReadsAndHeadsThem) {
  // df -B's SIZE and the heading df gives it, with and without -P.
  struct Case {
    std::string_view size;
    uint64_t bytes;
    std::string_view suffix, heading, portableHeading;
  };
  const Case cases[] = {
      {"1K", 1024, "", "1K-blocks", "1024-blocks"},
      {"1k", 1024, "", "1K-blocks", "1024-blocks"},
      {"1KiB", 1024, "", "1K-blocks", "1024-blocks"},
      {"1M", 1 << 20, "", "1M-blocks", "1048576-blocks"},
      {"1m", 1 << 20, "", "1M-blocks", "1048576-blocks"},
      {"3M", 3 << 20, "", "3M-blocks", "3145728-blocks"},
      {"2k", 2048, "", "2K-blocks", "2048-blocks"},
      {"1", 1, "", "1B-blocks", "1-blocks"},
      {"1000", 1000, "", "1kB-blocks", "1000-blocks"},
      {"1KB", 1000, "", "1kB-blocks", "1000-blocks"},
      {"1kB", 1000, "", "1kB-blocks", "1000-blocks"},
      {"1MB", 1'000'000, "", "1MB-blocks", "1000000-blocks"},
      {"1500", 1500, "", "1.5kB-blocks", "1500-blocks"},
      {"1536", 1536, "", "1.6kB-blocks", "1536-blocks"},
      {"01K", 1024, "", "1K-blocks", "1024-blocks"},
      {"1E", uint64_t(1) << 60, "", "1E-blocks", "1152921504606846976-blocks"},
      {"M", 1 << 20, "M", "1M-blocks", "1048576-blocks"},
      {"k", 1024, "K", "1K-blocks", "1024-blocks"},
      {"MiB", 1 << 20, "MiB", "1MiB-blocks", "1048576-blocks"},
      {"MB", 1'000'000, "MB", "1MB-blocks", "1000000-blocks"},
      {"KB", 1000, "kB", "1kB-blocks", "1000-blocks"},
  };
  for (const Case& c : cases) {
    const ParsedBlockSize parsed = parseBlockSize(c.size);
    ASSERT_TRUE(parsed.unit) << c.size << ": " << parsed.error;
    EXPECT_EQ(parsed.unit->kind, SizeUnit::Kind::kBlocks) << c.size;
    EXPECT_EQ(parsed.unit->blockBytes, c.bytes) << c.size;
    EXPECT_EQ(parsed.unit->suffix, c.suffix) << c.size;
    EXPECT_EQ(blocksHeading(*parsed.unit, false), c.heading) << c.size;
    EXPECT_EQ(blocksHeading(*parsed.unit, true), c.portableHeading) << c.size;
  }
  EXPECT_EQ(parseBlockSize("human-readable").unit->kind, SizeUnit::Kind::kHuman);
  EXPECT_EQ(parseBlockSize("si").unit->kind, SizeUnit::Kind::kHumanSi);
  // Refused as df refuses them: no bytes, no number, an unknown or a lower-case e unit, a
  // fraction, more than 64 bits.
  for (const std::string_view bad : {"", "0", "0K", "xyz", "1Q", "1e", "1Ki", "1KIB", "1.5M", "=1M",
                                     "-1", "16E", "1Z", "18446744073709551616"}) {
    const ParsedBlockSize parsed = parseBlockSize(bad);
    EXPECT_FALSE(parsed.unit) << bad;
    EXPECT_TRUE(parsed.error.starts_with("bad block size: ")) << bad << ": " << parsed.error;
  }
}

TEST(DriveListing, UsePercentAsDfRoundsIt) {
  // df's Use%, used / (used + available) rounded up, on the figures df showed: used counts the
  // blocks kept for root, which available does not.
  struct Case {
    uint64_t total, free, rootFree;
    std::optional<uint64_t> percent;
  };
  const Case cases[] = {
      {5'120'000, 3'854'336, 3'854'336, 25},                   // 24.7 up to 25
      {512'000, 499'712, 499'712, 3},                          // 2.4 up to 3
      {270'553'174'016, 83'428'257'792, 251'236'151'296, 19},  // ext4 with reserved blocks
      {100, 0, 0, 100},
      {100, 100, 100, 0},
      {100, 99, 99, 1},         // 1 used of 100: 1%, not 0
      {0, 0, 0, std::nullopt},  // no space counted: df's "-"
      {UINT64_MAX, 1, 1, 100},
  };
  for (const Case& c : cases) {
    CatalogFigures f;
    f.state = CatalogFigures::State::kReady;
    f.totalBytes = c.total;
    f.freeBytes = c.free;
    f.rootFreeBytes = c.rootFree;
    EXPECT_EQ(dfUsePercent(f), c.percent) << c.total << " " << c.free;
  }
}

TEST(DriveListing, TheTable) {
  sim::SimMachine machine(fourDrives());
  sim::SimCatalog catalog(machine);
  const std::string table = listTable(listDrives(catalog, 0));
  EXPECT_EQ(table,
            "Drive  Directory  Type  Label        Size  Used  Avail  Use%  Source\n"
            "C:     -          -     SYSTEMDISKX   32M   11M    21M   35%  -\n"
            "D:     -          -     -               -     -      -     -  -       not ready (DOS "
            "error 71)\n"
            "E:     -          -     -               0     0      0     -  -\n");
  EXPECT_EQ(listTable(listDrives(catalog, 'E')).find("C:"), std::string::npos);
  EXPECT_TRUE(listDrives(catalog, 'F').empty());
}

TEST(DriveListing, InodesAndTheTotalOfEachFileSystemOnce) {
  // C: and D: are one file system (a drive list naming two of its directories, or a bind
  // mount): the total counts it once, by its device. btrfs counts no inodes.
  constexpr uint64_t kM = 1 << 20;
  ListedDrive hung;
  hung.drive = {'F', "/mnt/nfs", "nfs4"};
  hung.drive.device = 12;
  hung.figures.state = CatalogFigures::State::kNotReady;
  hung.figures.dosError = 71;
  const std::vector<ListedDrive> drives = {
      hostDrive('C', "/", "ext4", 7, 100 * kM, 40 * kM, 1000, 999),
      hostDrive('D', "/home", "ext4", 7, 100 * kM, 40 * kM, 1000, 999),
      hostDrive('E', "/tmp", "tmpfs", 9, 10 * kM, 10 * kM, 300, 100),
      hostDrive(0, "/data", "btrfs", 10, 50 * kM, 50 * kM),
      hung,
  };
  TableOptions inodes;
  inodes.inodes = true;
  inodes.total = true;
  EXPECT_EQ(
      listTable(drives, inodes),
      "Drive  Directory  Type   Label  Inodes  IUsed  IFree  IUse%  Source\n"
      "C:     /          ext4   -        1000      1    999     1%  /dev/x7\n"
      "D:     /home      ext4   -        1000      1    999     1%  /dev/x7\n"
      "E:     /tmp       tmpfs  -         300    200    100    67%  /dev/x9\n"
      "-      /data      btrfs  -           -      -      -      -  /dev/x10\n"
      "F:     /mnt/nfs   nfs4   -           -      -      -      -  -         not ready (DOS error "
      "71)\n"
      "total  -          -      -        1300    201   1099    16%  -\n");
  TableOptions sizes;
  sizes.total = true;
  sizes.columns = {*listColumnNamed("size"), *listColumnNamed("avail"), *listColumnNamed("source")};
  EXPECT_EQ(listTable(drives, sizes),
            "Size  Avail  Source\n"
            "100M    40M  /dev/x7\n"
            "100M    40M  /dev/x7\n"
            " 10M    10M  /dev/x9\n"
            " 50M    50M  /dev/x10\n"
            "   -      -  -         not ready (DOS error 71)\n"
            "160M   100M  total\n");
  // Without devices (a simulated PC), each letter is a file system of its own.
  std::vector<ListedDrive> simulated = {drives[0], drives[1]};
  for (ListedDrive& d : simulated)
    d.drive.device = 0, d.drive.directory.clear();
  EXPECT_NE(listTable(simulated, sizes).find("200M    80M  total"), std::string::npos);
}

TEST(DriveListing, AllWithTheReasonInALastColumn) {
  ListedDrive automount;
  automount.drive = {0, "/net", "autofs"};
  automount.drive.leftOut = "automount point, not asked (that would mount it)";
  automount.drive.askable = false;
  automount.figures.state = CatalogFigures::State::kNotAsked;
  ListedDrive proc = hostDrive(0, "/proc", "proc", 3, 0, 0);
  proc.drive.leftOut = "pseudo file system";
  TableOptions all;
  all.reasons = true;
  EXPECT_EQ(
      listTable({hostDrive('C', "/", "ext4", 7, 1 << 20, 1 << 19), proc, automount}, all),
      "Drive  Directory  Type    Label  Size  Used  Avail  Use%  Source   Left out\n"
      "C:     /          ext4    -      1.0M  512K   512K   50%  /dev/x7\n"
      "-      /proc      proc    -         0     0      0     -  /dev/x3  pseudo file system\n"
      "-      /net       autofs  -         -     -      -     -  -        automount point, not "
      "asked (that would mount it)\n");
}

TEST(DriveListing, DfPortableLayoutAndUnits) {
  constexpr uint64_t kK = 1024;
  ListedDrive hung;
  hung.drive = {'F', "/mnt/nfs", "nfs4"};
  hung.drive.source = "srv:/x";
  hung.figures.state = CatalogFigures::State::kNotReady;
  hung.figures.dosError = 71;
  const std::vector<ListedDrive> drives = {
      hostDrive('C', "/", "ext4", 7, 5000 * kK, 3764 * kK, 3084757, 3084755),
      hostDrive(0, "/data", "btrfs", 10, 3 * kK * kK * kK, 3 * kK * kK * kK),
      hung,
  };
  TableOptions p;
  p.portable = true;
  p.total = true;
  p.reasons = true;  // -a: no reasons column in df -P's layout
  p.width = 30;      // nor is anything shortened
  EXPECT_EQ(listTable(drives, p),
            "Filesystem  1024-blocks  Used  Available  Capacity  Mounted on\n"
            "/dev/x7            5000  1236       3764       25%  /\n"
            "/dev/x10        3145728     0    3145728        0%  /data\n"
            "srv:/x                -     -          -         -  /mnt/nfs\n"
            "total           3150728  1236    3149492        1%  -\n");
  p = {};
  p.portable = true;
  p.typeColumn = true;
  p.unit = SizeUnit{SizeUnit::Kind::kHumanSi};
  p.unitGiven = true;
  EXPECT_EQ(listTable({drives[0]}, p),
            "Filesystem  Type  Size  Used  Avail  Use%  Mounted on\n"
            "/dev/x7     ext4  5.2M  1.3M   3.9M   25%  /\n");
  p.typeColumn = false;
  p.inodes = true;
  p.unitGiven = false;  // -P -i: exact counts
  EXPECT_EQ(listTable({drives[0]}, p),
            "Filesystem   Inodes  IUsed    IFree  IUse%  Mounted on\n"
            "/dev/x7     3084757      2  3084755     1%  /\n");
  // The usual columns in blocks: df's headings for the sizes, the counts exact unless -h or -H.
  TableOptions k;
  k.unit = SizeUnit{SizeUnit::Kind::kBlocks, 1 << 20};
  k.unitGiven = true;
  EXPECT_EQ(listTable({drives[0]}, k),
            "Drive  Directory  Type  Label  1M-blocks  Used  Available  Use%  Source\n"
            "C:     /          ext4  -              5     2          4   25%  /dev/x7\n");
  k.columns = {*listColumnNamed("size"), *listColumnNamed("avail")};
  EXPECT_EQ(listTable({drives[0]}, k), "1M-blocks  Avail\n        5      4\n");
  k.columns.clear();
  k.inodes = true;
  EXPECT_NE(listTable({drives[0]}, k).find("  3084757      2  3084755     1%"), std::string::npos);
  k.unit = SizeUnit{SizeUnit::Kind::kHuman};
  EXPECT_NE(listTable({drives[0]}, k).find("  3.0M      2   3.0M     1%"), std::string::npos);
}

TEST(DriveListing, SortedByAColumn) {
  constexpr uint64_t kM = 1 << 20;
  ListedDrive hung;
  hung.drive = {'B', "/mnt/nfs", "nfs4"};
  hung.figures.state = CatalogFigures::State::kNotReady;
  const std::vector<ListedDrive> drives = {
      hung,
      hostDrive('C', "/", "ext4", 7, 100 * kM, 10 * kM),
      hostDrive('D', "/srv", "xfs", 3, 50 * kM, 40 * kM),
      hostDrive(0, "/data", "btrfs", 10, 200 * kM, 100 * kM),
  };
  const auto order = [&](std::string_view key) {
    std::vector<ListedDrive> sorted = drives;
    sortDrives(sorted, *listColumnNamed(key));
    std::string letters;
    for (const ListedDrive& d : sorted)
      letters += d.drive.letter != 0 ? d.drive.letter : '-';
    return letters;
  };
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"letter", "BCD-"},                      // the catalog's order
      {"size", "DC-B"},                        // ascending; no figures last
      {"used", "DC-B"},                        // 10M, 90M, 100M
      {"avail", "CD-B"},  {"use%", "D-CB"},    // 20%, 50%, 90%
      {"pcent", "D-CB"},  {"target", "C-BD"},  // /, /data, /mnt/nfs, /srv
      {"type", "-CBD"},                        // btrfs, ext4, nfs4, xfs
      {"source", "-DCB"},                      // /dev/x10 < /dev/x3 < /dev/x7 by bytes; none last
      {"iused", "BCD-"},                       // no inode counts: the order stays
  };
  for (const auto& [key, letters] : cases)
    EXPECT_EQ(order(key), letters) << key;
}

TEST(DriveListing, EveryNameInTheTableReadsBackToOne) {
  // A mount named with the four characters \x0A and one holding a line feed; a label turned
  // around by a right-to-left override.
  const auto drive = [](std::string directory, std::string label) {
    ListedDrive d;
    d.drive = {0, std::move(directory), "tmpfs"};
    d.figures.state = CatalogFigures::State::kReady;
    d.figures.label = std::move(label);
    return d;
  };
  const std::string table =
      listTable({drive("/mnt/a\\x0Ab", "L\\"), drive("/mnt/a\nb", "\xe2\x80\xaeLAB")});
  EXPECT_NE(table.find("/mnt/a\\\\x0Ab  tmpfs  L\\\\ "), std::string::npos) << table;
  EXPECT_NE(table.find("/mnt/a\\x0Ab   tmpfs  \\xE2\\x80\\xAELAB"), std::string::npos) << table;
}

}  // namespace
}  // namespace spt
