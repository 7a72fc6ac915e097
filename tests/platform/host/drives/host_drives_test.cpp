// The host's drives on real directories: a temporary tree mapped with a drive list, missing and
// misplaced directories, blanks, DOS names found whatever their case, a FIFO that must not be
// opened, file contents through the helper, and a drive that never answers.
#include "platform/host/drives/host_drives.h"

#include <sys/statvfs.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/host/machine/host_files.h"
#include "platform/run_time_error.h"
#include "support/temp_tree.h"

namespace spt::host {
namespace {

using namespace std::chrono_literals;
constexpr int C = 3, D = 4, E = 5, F = 6, G = 7, H = 8;

constexpr char kControl[] = "SP=Y\r\nMO=Y\r\n";

class HostDrivesTest : public ::testing::Test {
 protected:
  HostDrivesTest() {
    tree.file("disk/Sub Dir/spacetab.ctl", kControl);
    tree.dir("disk/Sub Dir/folder.ctl");
    tree.fifo("disk/pipe/SPACETAB.CTL");
    tree.file("disk/Mixed/Case Name.txt", "x");
    tree.dir("with blanks/inner");
    tree.file("plain file");
  }

  HostDriveOptions options(std::chrono::milliseconds bound = 10s) const {
    HostDriveOptions o;
    o.driveList = "C=/;D=" + tree.path("disk") + ";E=" + tree.path("with blanks") +
                  ";F=" + tree.path("plain file") + ";G=" + tree.path("missing");
    o.workingDirectory = tree.path("disk/Sub Dir");
    o.queryBound = bound;
    return o;
  }

  static std::string readAll(ByteSource& source) {
    std::string out;
    for (int b = source.next(); b >= 0; b = source.next())
      out += char(b);
    return out;
  }

  test::TempTree tree;
};

TEST_F(HostDrivesTest, WorkingDirectoryChoosesTheDrive) {
  HostDrives drives(options());
  EXPECT_TRUE(drives.messages().empty());
  EXPECT_EQ(drives.currentDrive(), D);
  EXPECT_EQ(drives.currentDirectory(0), "Sub Dir");
  EXPECT_EQ(drives.currentDirectory(D), "Sub Dir");
  EXPECT_EQ(drives.currentDirectory(C), "");
  EXPECT_EQ(drives.currentDirectory(G), "");  // named, even though it is missing
  EXPECT_EQ(drives.currentDirectory(H), std::nullopt);
}

TEST(ShortenedDirectory, OnlyTheScreensFormIsShortened) {
  // A working directory of 90 characters below drive C.
  test::TempTree tree;
  const std::string below =
      "projects/" + std::string(39, 'a') + "/" + std::string(30, 'b') + "/src/report";
  ASSERT_EQ(below.size(), 90u);
  tree.dir("c/" + below);
  HostDriveOptions o;
  o.driveList = "C=" + tree.path("c");
  o.workingDirectory = tree.path("c/" + below);
  HostDrives drives(o);
  EXPECT_EQ(drives.currentDirectory(0), "projects\\...\\src\\report");
  std::string full = below;
  std::replace(full.begin(), full.end(), '/', '\\');
  EXPECT_EQ(drives.fullCurrentDirectory(0), full);
  // The control file is still looked for in the real directory.
  tree.file("c/" + below + "/SPACETAB.CTL", "FI=C\n");
  EXPECT_TRUE(drives.canOpenForReading("SPACETAB.CTL"));
}

TEST_F(HostDrivesTest, FreeSpaceFromTheFileSystemsOwnCounts) {
  HostDrives drives(options());
  struct statvfs fs {};
  ASSERT_EQ(statvfs(tree.path("disk").c_str(), &fs), 0);
  for (int drive : {0, D, E}) {
    const auto space = drives.diskFree(drive);
    ASSERT_TRUE(space) << drive;
    EXPECT_EQ(space->totalBytes, uint64_t(fs.f_blocks) * fs.f_frsize);
    EXPECT_EQ(space->clusterBytes, fs.f_frsize);
    EXPECT_LE(space->freeBytes, space->rootFreeBytes);
    EXPECT_LE(space->rootFreeBytes, space->totalBytes);
  }
}

TEST_F(HostDrivesTest, NoDriveBehindMissingFileOrUnlistedDirectories) {
  HostDrives drives(options());
  for (int drive : {F, G, H, 27})
    EXPECT_EQ(drives.diskFree(drive), std::nullopt) << drive;
  EXPECT_EQ(drives.volumeLabel(G).error(), 3);
  EXPECT_EQ(drives.volumeLabel(H).error(), 3);
  // Whatever the test machine's disk is called.
  const DosAnswer<std::string> label = drives.volumeLabel(D);
  EXPECT_TRUE(label.error() == 0 || label.error() == 18) << label.error();
  EXPECT_EQ(label.ok(), !label.valueOr("").empty());
  EXPECT_LE(label.valueOr("").size(), 12u);
}

TEST(SpaceFigures, TheCountsInBytes) {
  struct Case {
    fs_protocol::StatfsCounts counts;
    uint64_t total, free, rootFree;
    std::optional<uint64_t> files;
  };
  const Case cases[] = {
      {{10, 20, 4096, 12, 100, 40}, 20 * 4096, 10 * 4096, 12 * 4096, 100},
      {{1, 2, 1000, 1, 0, 0}, 2000, 1000, 1000, std::nullopt},  // no inodes counted (btrfs)
      {{1, uint64_t(1) << 60, 1 << 20, 1, 5, 5}, UINT64_MAX, 1 << 20, 1 << 20, 5},  // no wrap
  };
  for (const Case& c : cases) {
    const SpaceFigures figures = spaceFigures(c.counts);
    EXPECT_EQ(figures.clusterBytes, c.counts.fragmentSize);
    EXPECT_EQ(figures.totalBytes, c.total) << c.counts.totalBlocks;
    EXPECT_EQ(figures.freeBytes, c.free);
    EXPECT_EQ(figures.rootFreeBytes, c.rootFree);
    EXPECT_EQ(figures.files, c.files);
    EXPECT_EQ(figures.freeFiles, c.files ? std::optional(c.counts.freeFiles) : std::nullopt);
  }
}

TEST_F(HostDrivesTest, DosNamesFoundWhateverTheirCase) {
  HostDrives drives(options());
  HostFileSystem files(drives);
  // Upper-cased as the SPACETAB variable's folder would be, from C: = "/".
  std::string upper = "C:" + tree.path("disk/Sub Dir/SPACETAB.CTL");
  for (char& c : upper) {
    if (c == '/') c = '\\';
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  }
  for (const std::string& name :
       {std::string("SPACETAB.CTL"), std::string("spacetab.ctl"), std::string("D:SpaceTab.Ctl"),
        std::string("D:\\SUB DIR\\SPACETAB.CTL"),
        std::string("\\sub dir\\..\\SUB DIR\\SPACETAB.CTL"),
        std::string("D:\\MIXED\\CASE NAME.TXT"), upper, tree.path("DISK/SUB DIR/SPACETAB.CTL")})
    EXPECT_TRUE(files.canOpenForReading(name)) << name;
  for (const char* name : {"NOPE.CTL", "FOLDER.CTL", "D:\\SUB DIR", "D:\\PIPE", "H:\\SPACETAB.CTL",
                           "F:\\X", "G:\\SPACETAB.CTL", "SPACETAB.CTL\\X"})
    EXPECT_FALSE(files.canOpenForReading(name)) << name;
}

TEST_F(HostDrivesTest, MalformedNamesAreNotTheControlFile) {
  // Each would read as SPACETAB.CTL if an overlong form counted as the dot it encodes.
  // In octal: C0 AE, E0 80 AE, F0 80 80 AE, C1 AE.
  for (const char* odd : {"SPACETAB\300\256CTL", "SPACETAB\340\200\256CTL",
                          "SPACETAB\360\200\200\256CTL", "SPACETAB\301\256CTL"})
    tree.file(std::string("disk/odd/") + odd, kControl);
  HostDrives drives(options());
  HostFileSystem files(drives);
  EXPECT_FALSE(files.canOpenForReading("D:\\ODD\\SPACETAB.CTL"));
  EXPECT_EQ(files.openForReading("D:\\ODD\\SPACETAB.CTL"), nullptr);
  // Each is a name of its own: a refused sequence reads as one '?'.
  EXPECT_TRUE(files.canOpenForReading("D:\\ODD\\SPACETAB?CTL"));
}

TEST_F(HostDrivesTest, FifoIsNeverOpened) {
  // Opening a FIFO for reading blocks until a writer comes; the helper would then miss its
  // bound and the answer would be 71 rather than "no such file".
  HostDrives drives(options(5s));
  HostFileSystem files(drives);
  EXPECT_FALSE(files.canOpenForReading("D:\\PIPE\\SPACETAB.CTL"));
  EXPECT_EQ(files.openForReading("D:\\pipe\\spacetab.ctl"), nullptr);
}

TEST_F(HostDrivesTest, ContentsComeThroughTheHelper) {
  std::string big;
  for (int i = 0; i < 100'000; ++i)
    big += char('A' + i % 23);
  tree.file("disk/big.txt", big);
  tree.file("disk/empty.txt");

  HostDrives drives(options());
  HostFileSystem files(drives);
  auto control = files.openForReading("spacetab.CTL");
  ASSERT_NE(control, nullptr);
  EXPECT_EQ(readAll(*control), kControl);
  EXPECT_EQ(control->next(), -1);  // stays at the end

  auto large = files.openForReading("\\BIG.TXT");
  ASSERT_NE(large, nullptr);
  EXPECT_EQ(readAll(*large), big);

  auto empty = files.openForReading("D:\\EMPTY.TXT");
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->next(), -1);

  EXPECT_EQ(files.openForReading("D:\\NOPE.TXT"), nullptr);
  EXPECT_EQ(files.openForReading("D:\\SUB DIR"), nullptr);
}

TEST_F(HostDrivesTest, UnreadableFileDoesNotCount) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
  tree.file("disk/secret.ctl", "x");
  ASSERT_EQ(chmod(tree.path("disk/secret.ctl").c_str(), 0), 0);
  HostDrives drives(options());
  EXPECT_FALSE(drives.canOpenForReading("D:\\SECRET.CTL"));
}

TEST_F(HostDrivesTest, WorkingDirectoryUnderNoDrive) {
  HostDriveOptions o;
  o.driveList = "F=" + tree.path("plain file") + ";E=" + tree.path("with blanks");
  o.workingDirectory = tree.path("disk/Mixed");
  HostDrives drives(o);
  EXPECT_EQ(drives.currentDrive(), E);  // the lowest drive of the map
  EXPECT_EQ(drives.currentDirectory(0), "");
  EXPECT_TRUE(drives.canOpenForReading("CASE NAME.TXT"));  // relative names: the real directory
  EXPECT_FALSE(drives.canOpenForReading("\\CASE NAME.TXT"));
  EXPECT_TRUE(drives.diskFree(0));

  o.driveList = "";
  HostDrives none(o);
  EXPECT_EQ(none.currentDrive(), C);
  EXPECT_EQ(none.diskFree(0), std::nullopt);
  EXPECT_EQ(none.currentDirectory(0), std::nullopt);
}

TEST_F(HostDrivesTest, BadEntriesAreReportedAndTheRestMapped) {
  HostDriveOptions o = options();
  *o.driveList += ";nonsense;Q=relative";
  HostDrives drives(o);
  EXPECT_EQ(drives.messages().size(), 2u);
  EXPECT_TRUE(drives.diskFree(D));
  EXPECT_FALSE(drives.map().has(17));
}

TEST_F(HostDrivesTest, DriveThatNeverAnswersIsNotReadyWithinTheBound) {
  HostDriveOptions o = options(200ms);
  o.stalledDrives = "d";
  HostDrives drives(o);
  HostFileSystem files(drives);
  // The first question about D waits the bound; every later one is refused at once, as D has
  // not answered in this run.
  const auto notReady = [](auto&& query, bool waits) {
    const auto start = std::chrono::steady_clock::now();
    try {
      query();
      ADD_FAILURE() << "no error";
    } catch (const RunTimeError& e) {
      EXPECT_EQ(e.errorCode, 71);
    }
    const auto took = std::chrono::steady_clock::now() - start;
    if (waits) {
      EXPECT_GE(took, 200ms);
      EXPECT_LT(took, 10s);  // the bound, not some other wait
    } else {
      EXPECT_LT(took, 200ms) << "asked again";
    }
  };
  notReady([&] { drives.diskFree(D); }, true);
  notReady([&] { (void)drives.volumeLabel(0); }, false);
  notReady([&] { files.canOpenForReading("SPACETAB.CTL"); }, false);
  notReady([&] { files.openForReading("D:\\SUB DIR\\SPACETAB.CTL"); }, false);
  // The other drives still answer.
  EXPECT_TRUE(drives.diskFree(E));
  EXPECT_TRUE(files.canOpenForReading("C:" + tree.path("disk/Sub Dir/spacetab.ctl")));

  // A fresh run asks again, and waits again.
  HostDrives again(o);
  HostFileSystem moreFiles(again);
  notReady([&] { moreFiles.canOpenForReading("SPACETAB.CTL"); }, true);
}

TEST_F(HostDrivesTest, DrivesThatNeverAnswerInAWalkWaitTheBoundTogether) {
  // A walk of seven drives, five of which never answer: one after another they would take five
  // bounds. Told the walk ahead, the drives are asked of other helpers while one waits, and the
  // walk takes about one. Those that answer, between and after them, have their figures.
  constexpr auto kBound = 1s;
  HostDriveOptions o = options(kBound);
  o.driveList = "C=" + tree.dir("c") + ";D=" + tree.dir("d") + ";E=" + tree.dir("e") +
                ";F=" + tree.dir("f") + ";G=" + tree.dir("g") + ";H=" + tree.dir("h") +
                ";I=" + tree.dir("i");
  o.stalledDrives = "DEGHI";
  HostDrives drives(o);
  drives.expectWalk({C, D, E, F, G, H, 9}, 7);
  const auto start = std::chrono::steady_clock::now();
  std::vector<int> ready, notReady;
  for (const int drive : {C, D, E, F, G, H, 9}) {
    // As the walk asks: the label, then the space; a drive not ready ends at its first error.
    try {
      (void)drives.volumeLabel(drive);
      if (drives.diskFree(drive)) ready.push_back(drive);
    } catch (const RunTimeError& e) {
      EXPECT_EQ(e.errorCode, 71);
      notReady.push_back(drive);
    }
  }
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(ready, (std::vector<int>{C, F}));
  EXPECT_EQ(notReady, (std::vector<int>{D, E, G, H, 9}));
  EXPECT_GE(took, kBound);
  EXPECT_LT(took, 3 * kBound) << "the bound paid once per drive (five)?";
}

TEST(PathDrives, ADriveListHoldsWhereItsDirectoriesLead) {
  // D:'s directory is a symbolic link; E: is "/", on another file system than /proc. A path is
  // resolved as the kernel resolves it, then held by the drive whose resolved directory holds
  // it most closely on the same file system.
  test::TempTree tree;
  tree.dir("c");
  tree.file("d/sub/notes.txt", "x");
  tree.link("dlink", tree.path("d"));
  HostDriveOptions o;
  o.driveList = "C=" + tree.path("c") + ";D=" + tree.path("dlink") + ";E=/";
  o.workingDirectory = tree.path("d");
  HostDrives drives(o);
  using Kind = PathDrive::Kind;
  struct Case {
    std::string path;
    Kind kind;
    int drive;
    int error;
  };
  const Case kCases[] = {
      {tree.path("d/sub"), Kind::kDrive, D, 0},
      {tree.path("dlink/sub/notes.txt"), Kind::kDrive, D, 0},
      {tree.path("c/../d"), Kind::kDrive, D, 0},
      {"sub", Kind::kDrive, D, 0},  // from the working directory
      {tree.path("c"), Kind::kDrive, C, 0},
      {tree.root(), Kind::kDrive, E, 0},
      {"/proc/self", Kind::kUnlettered, 0, 0},  // below E:'s directory, another file system
      {tree.path("nothing"), Kind::kMissing, 0, ENOENT},
      {tree.path("d/sub/notes.txt/x"), Kind::kMissing, 0, ENOTDIR},
  };
  for (const Case& c : kCases) {
    const PathDrive where = drives.locate(c.path);
    EXPECT_EQ(where.kind, c.kind) << c.path;
    EXPECT_EQ(where.drive, c.drive) << c.path;
    EXPECT_EQ(where.error, c.error) << c.path;
  }
  const PathDrive proc = drives.locate("/proc/self");
  EXPECT_EQ(proc.mount.fsType, "proc");
  EXPECT_EQ(proc.mount.target, "/proc");
  EXPECT_EQ(proc.place.path.substr(0, 6), "/proc/");
}

TEST(HostEnvironment, VariablesOfTheProcess) {
  HostEnvironment env;
  const char* path = std::getenv("PATH");
  if (path != nullptr) {
    EXPECT_EQ(env.get("PATH"), std::string(path));
  }
  EXPECT_EQ(env.get("SPT_SURELY_NOT_SET_ANYWHERE_42"), std::nullopt);
}

}  // namespace
}  // namespace spt::host
