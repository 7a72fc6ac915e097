// The built spt's command lines as a user types them: the Linux options around the DOS forms,
// each with its status, standard output and standard error; --list and --json against statvfs
// of the same directories; and a run nobody watches, which waits for nothing.
#include <sys/statvfs.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "driver/texts.h"
#include "e2e/spt_pane.h"
#include "support/control_text.h"
#include "support/shell.h"
#include "support/temp_tree.h"

namespace spt::test {
namespace {

using namespace std::chrono_literals;

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs spt in dir with its input from /dev/null and its output in files.
Outcome runSpt(const TempTree& tree, const std::string& env, const std::string& arguments) {
  const ShellResult result =
      shell("cd " + quote(tree.root()) + " && " + std::string(kHangGuard) +
            sptCommand(env, arguments) + " </dev/null >out.txt 2>err.txt; echo $? >status.txt");
  Outcome o;
  if (result.status != 0) return o;
  o.status = std::atoi(readFile(tree.path("status.txt")).c_str());
  o.out = readFile(tree.path("out.txt"));
  o.err = readFile(tree.path("err.txt"));
  return o;
}

// A drive map of two directories of the test's tree, a file on D:, and a word of the
// working directory that names D:'s directory through a symbolic link.
struct TwoDrives {
  TempTree tree;
  std::string c = tree.dir("c");
  std::string d = tree.dir("d/sub");
  std::string file = tree.file("d/sub/notes.txt", "x");
  std::string word = tree.link("cdata", "d/sub");
  std::string env = "SPACETAB_DRIVES=" + quote("C=" + c + ";D=" + tree.path("d"));
};

enum class Out { kNothing, kUsage, kVersion, kScreen, kTable, kJson };

struct Line {
  const char* name;
  std::string arguments;  // "@" stands for the tree's root, "%" for its d/sub
  int status;             // -1: the status of the free space
  Out out;
  std::string err;    // the whole of standard error
  std::string row7;   // kScreen: a piece of row 7 (the drive table's line)
  std::string row16;  // kScreen: a piece of row 16 (the first bar chart line)
};

void PrintTo(const Line& line, std::ostream* os) {
  *os << line.name;
}

class CommandLines : public ::testing::TestWithParam<Line> {};

TEST_P(CommandLines, StatusOutputAndError) {
  const Line c = GetParam();
  TwoDrives drives;
  std::string arguments = c.arguments;
  for (size_t at; (at = arguments.find('@')) != std::string::npos;)
    arguments.replace(at, 1, quote(drives.tree.root()));
  for (size_t at; (at = arguments.find('%')) != std::string::npos;)
    arguments.replace(at, 1, quote(drives.d));
  // The working directory is the tree's root, on no drive: C: is the current drive.
  const int before = statusOfFreeSpace(drives.c);
  struct statvfs fsBefore {};
  ASSERT_EQ(statvfs(drives.c.c_str(), &fsBefore), 0);
  const Outcome o = runSpt(drives.tree, drives.env, arguments);
  ASSERT_NE(o.status, -1) << "spt did not end";
  if (c.status >= 0) {
    EXPECT_EQ(o.status, c.status);
  } else {
    EXPECT_TRUE(isStatusOfFreeSpace(o.status, drives.c, before));
  }
  std::string err = c.err;
  if (const size_t at = err.find('@'); at != std::string::npos)
    err.replace(at, 1, drives.tree.root());
  EXPECT_EQ(o.err, err);
  switch (c.out) {
    case Out::kNothing:
      EXPECT_EQ(o.out, "");
      break;
    case Out::kVersion:
      EXPECT_EQ(o.out, "-= SPACETAB =- Version 2.01:a\n");
      break;
    case Out::kUsage:
      EXPECT_TRUE(o.out.starts_with("Usage: spt")) << o.out;
      for (const char* word : {"--list", "--json", "--version", "SPACETAB ", "SPACETAB_DRIVES",
                               "SPACETAB_MACHINE", "NO_COLOR", "Exit status", "man spt"})
        EXPECT_NE(o.out.find(word), std::string::npos) << word;
      // Written for an 80-column terminal: no line runs past it.
      for (const std::string& row : linesOf(o.out))
        EXPECT_LE(row.size(), 80u) << row;
      break;
    case Out::kScreen: {
      EXPECT_TRUE(isPlainScreen(o.out));
      const std::vector<std::string> rows = linesOf(o.out);
      ASSERT_EQ(rows.size(), 25u);
      EXPECT_NE(rows[6].find(c.row7), std::string::npos) << rows[6];
      EXPECT_NE(rows[15].find(c.row16), std::string::npos) << rows[15];
      for (const std::string& row : rows)
        EXPECT_EQ(row.find("End of Help"), std::string::npos) << "the help screen was wiped";
      break;
    }
    case Out::kTable: {
      const std::vector<std::string> rows = linesOf(o.out);
      ASSERT_EQ(rows.size(), 3u) << o.out;
      EXPECT_TRUE(rows[0].starts_with("Drive  Directory")) << rows[0];
      EXPECT_TRUE(rows[1].starts_with("C:     " + drives.c)) << rows[1];
      EXPECT_TRUE(rows[2].starts_with("D:     " + drives.tree.path("d"))) << rows[2];
      break;
    }
    case Out::kJson: {
      const nlohmann::json doc = nlohmann::json::parse(o.out);
      ASSERT_EQ(doc["drives"].size(), 2u);
      EXPECT_EQ(doc["current_drive"], "C");
      EXPECT_EQ(doc["current_directory"], drives.tree.root()) << "the real directory";
      const std::string dirs[] = {drives.c, drives.tree.path("d")};
      for (size_t i = 0; i < 2; ++i) {
        const nlohmann::json& drive = doc["drives"][i];
        EXPECT_EQ(drive["letter"], std::string(1, char('C' + i)));
        EXPECT_EQ(drive["directory"], dirs[i]);
        EXPECT_EQ(drive["state"], "ready");
        struct statvfs fs {};
        ASSERT_EQ(statvfs(dirs[i].c_str(), &fs), 0);
        EXPECT_EQ(drive["cluster_bytes"], uint64_t(fs.f_frsize));
        EXPECT_EQ(drive["total_bytes"], uint64_t(fs.f_blocks) * fs.f_frsize);
        // Other programs write while spt runs: its figure lies between the ones before and
        // after, give or take a thousandth of the size (the two free counts differ by the
        // blocks kept for root, usually some per cent).
        const auto between = [&](uint64_t value, uint64_t blocksBefore, uint64_t blocksAfter) {
          const uint64_t slack = uint64_t(fs.f_blocks) / 1000 * fs.f_frsize;
          const uint64_t low = std::min(blocksBefore, blocksAfter) * fs.f_frsize;
          const uint64_t high = std::max(blocksBefore, blocksAfter) * fs.f_frsize;
          return value + slack >= low && value <= high + slack;
        };
        EXPECT_TRUE(between(drive["free_bytes"], fsBefore.f_bavail, fs.f_bavail));
        EXPECT_TRUE(between(drive["root_free_bytes"], fsBefore.f_bfree, fs.f_bfree));
      }
      EXPECT_TRUE(doc["machine"]["machine"].get<std::string>().starts_with("PC/AT "));
      EXPECT_NE(doc["machine"]["mouse"].get<std::string>().find("Mouse"), std::string::npos);
      break;
    }
  }
}

const std::string kSeeHelp = " (see spt --help)\n";

INSTANTIATE_TEST_SUITE_P(
    Spt, CommandLines,
    ::testing::Values(
        Line{"Help", "--help", 0, Out::kUsage, "", "", ""},
        Line{"ShortHelp", "-h", 0, Out::kUsage, "", "", ""},
        Line{"ShortHelpWithJson", "--json -h", 0, Out::kUsage, "", "", ""},
        Line{"HelpWithList", "--list --help", 0, Out::kUsage, "", "", ""},
        Line{"DfsHWithList", "--list -h", 0, Out::kTable, "", "", ""},
        Line{"AnUnknownLetterAfterALongOption", "--list -Qz", 2, Out::kNothing,
             "spt: unknown option: -Q" + kSeeHelp, "", ""},
        Line{"Version", "--version", 0, Out::kVersion, "", "", ""},
        Line{"UnknownLong", "--bogus", 2, Out::kNothing, "spt: unknown option: --bogus" + kSeeHelp,
             "", ""},
        Line{"UnknownShort", "-q", 2, Out::kNothing, "spt: unknown option: -q" + kSeeHelp, "", ""},
        Line{"ListOptionOnTheScreen", "-x tmpfs", 2, Out::kNothing,
             "spt: --exclude-type (-x) goes with --list, --json or --check only" + kSeeHelp, "",
             ""},
        Line{"CheckOptionOnTheList", "--list -w 5%", 2, Out::kNothing,
             "spt: --warning (-w) goes with --check only" + kSeeHelp, "", ""},
        Line{"ControlBytes", "\"--$(printf '\\033')[2J\"", 2, Out::kNothing,
             "spt: unknown option: --\\x1B[2J" + kSeeHelp, "", ""},
        Line{"ListAndJson", "--list --json", 2, Out::kNothing,
             "spt: --list and --json exclude each other" + kSeeHelp, "", ""},
        Line{"TwoDrives", "C: D:", 2, Out::kNothing,
             "spt: more than one drive or path: C: D:" + kSeeHelp, "", ""},
        Line{"List", "--list", 0, Out::kTable, "", "", ""},
        Line{"Json", "--json", 0, Out::kJson, "", "", ""},
        Line{"ListNoSuchDrive", "--list Q:", 2, Out::kNothing, "spt: no drive Q:\n", "", ""},
        Line{"PathOnNoDrive", "@", 2, Out::kNothing,
             "spt: @ lies on no drive (spt --list shows which directory each letter is)\n", "", ""},
        Line{"PathOnD", "%", -1, Out::kScreen, "", " D: ", " D: "},
        Line{"DriveD", "d:", -1, Out::kScreen, "", " D: ", " D: "},
        Line{"HelpScreen", "/H", -1, Out::kScreen, "", " C: ", " C: "},
        // Quoted: the shell would make /? any one-character name in / that exists then.
        Line{"HelpScreenQuestion", "'/?'", -1, Out::kScreen, "", " C: ", " C: "},
        Line{"Junk", "xyz", 1, Out::kScreen, "", "", "Invalid Drive"},
        // A name that must be a path and names nothing is said, never a DOS tail.
        Line{"NoSuchPath", "./nowhere", 2, Out::kNothing,
             "spt: ./nowhere: No such file or directory\n", "", ""},
        Line{"NoSuchAbsolutePath", "/nonexistent", 2, Out::kNothing,
             "spt: /nonexistent: No such file or directory\n", "", ""},
        Line{"ListNoSuchPath", "--list ./nowhere", 2, Out::kNothing,
             "spt: ./nowhere: No such file or directory\n", "", ""},
        // A backslash is doubled as in every message with a name: the text \x1B and the byte
        // ESC read differently.
        Line{"NoSuchPathWithABackslash", "'./a\\x1B[31m'", 2, Out::kNothing,
             "spt: ./a\\\\x1B[31m: No such file or directory\n", "", ""},
        Line{"NoSuchPathWithAnEscape", "\"./a$(printf '\033')[31m\"", 2, Out::kNothing,
             "spt: ./a\\x1B[31m: No such file or directory\n", "", ""},
        Line{"ListJunk", "--list xyz", 2, Out::kNothing,
             "spt: neither a drive nor a file or directory: xyz" + kSeeHelp, "", ""},
        // A file, a symbolic link, and a word of the working directory are paths: the drive
        // whose directory holds where they lead (the DOS tail "CD" would be C:).
        Line{"AFileOnD", "%/notes.txt", -1, Out::kScreen, "", " D: ", " D: "},
        Line{"AWordNamingADirectory", "cdata", -1, Out::kScreen, "", " D: ", " D: "},
        Line{"AWordThroughALinkInTheRoot", "@/cdata/..", -1, Out::kScreen, "", " D: ", " D: "},
        // Each DOS form reads as it always has, only the first two characters counting.
        Line{"DosDriveAndDirectory", "'d:\\work'", -1, Out::kScreen, "", " D: ", " D: "},
        Line{"DosLetter", "D", -1, Out::kScreen, "", " D: ", " D: "},
        Line{"DosTwoLetters", "DX", -1, Out::kScreen, "", " D: ", " D: "},
        Line{"DosBlankFirst", "' d:'", -1, Out::kScreen, "", " D: ", " D: "},
        Line{"DosDigit", "7", 1, Out::kScreen, "", "", "Invalid Drive"},
        Line{"DosSlashLetter", "/x", 1, Out::kScreen, "", "", "Invalid Drive"},
        // "@" (made by the shell: here it stands for the tree's root) is the excluded drive
        // of the defaults: nothing is examined, and the scale row comes at row 16.
        Line{"DosExcludedDrive", "\"$(printf '\\100')\"", 1, Out::kScreen, "", "", "0%"},
        Line{"HelpScreenAndMore", "/Hxyz", -1, Out::kScreen, "", " C: ", " C: "}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CommandLines, PathOnATmpfsOfKnownSize) {
  // A file system of 4 MiB of its own, in a mount namespace of the test's own.
  if (!installed("unshare") || geteuid() != 0) GTEST_SKIP() << "needs root and unshare";
  TempTree tree;
  const std::string mount = tree.dir("small");
  const ShellResult result =
      shell("unshare -m sh -c " +
            quote("mount -t tmpfs -o size=4m spt-test " + quote(mount) + " && mkdir " +
                  quote(mount + "/deep") + " && " + std::string(kHangGuard) +
                  sptCommand("", "--json " + quote(mount + "/deep")) + " >" +
                  quote(tree.path("out.json"))) +
            " 2>&1");
  if (result.status != 0) GTEST_SKIP() << "no tmpfs of our own here: " << result.output;
  const nlohmann::json doc = nlohmann::json::parse(readFile(tree.path("out.json")));
  ASSERT_EQ(doc["drives"].size(), 1u);
  const nlohmann::json& drive = doc["drives"][0];
  EXPECT_EQ(drive["directory"], mount);
  EXPECT_EQ(drive["type"], "tmpfs");
  EXPECT_EQ(drive["total_bytes"], 4u << 20);
  EXPECT_EQ(drive["free_bytes"], 4u << 20);
  EXPECT_EQ(drive["percent_free"], 100.0);
}

TEST(CommandLines, ListOfASimulatedPc) {
  TempTree tree;
  tree.file("at.pc", std::string(kFixedPc) + "[drive D]\nstate = not-ready\n");
  const Outcome o = runSpt(tree, "SPACETAB_MACHINE=at.pc", "--list");
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.err, "");
  const std::vector<std::string> rows = linesOf(o.out);
  ASSERT_EQ(rows.size(), 3u) << o.out;
  EXPECT_EQ(rows[1], "C:     -          -     FAULTS  196K   75K   121K   39%  -");
  EXPECT_TRUE(rows[2].starts_with("D:     -          -     -")) << rows[2];
  EXPECT_TRUE(rows[2].ends_with("not ready (DOS error 71)")) << rows[2];
}

TEST(CommandLines, JsonOfADriveThatDoesNotAnswer) {
  // D: never answers, as a hung mount: within the bound it is listed as not ready.
  TwoDrives drives;
  const Outcome o = runSpt(drives.tree, drives.env + " SPACETAB_TEST_STALL=D", "--json");
  ASSERT_EQ(o.status, 0) << o.err;
  const nlohmann::json doc = nlohmann::json::parse(o.out);
  ASSERT_EQ(doc["drives"].size(), 2u);
  EXPECT_EQ(doc["drives"][0]["state"], "ready");
  EXPECT_EQ(doc["drives"][1]["state"], "not-ready");
  EXPECT_EQ(doc["drives"][1]["dos_error"], 71);
  EXPECT_TRUE(doc["drives"][1]["free_bytes"].is_null());
}

TEST(CommandLines, OutputThatCannotBeWrittenIsSaid) {
  TwoDrives drives;
  // Twenty-four drives make a --json document of several pieces, the first failing or a later.
  std::string entries;
  for (char letter = 'C'; letter <= 'Z'; ++letter)
    entries += std::string(letter == 'C' ? "" : ";") + letter + "=" + drives.c;
  const std::string many = "SPACETAB_DRIVES=" + quote(entries);
  struct Case {
    const char* name;
    const char* before;  // a shell command run first
    std::string spt;
    const char* redirect;
    const char* message;
  };
  const Case cases[] = {
      {"a full device, --list", "", sptCommand(drives.env, "--list"), ">/dev/full",
       "No space left on device"},
      {"a full device, --json", "", sptCommand(drives.env, "--json"), ">/dev/full",
       "No space left on device"},
      {"a full device, a long --json", "", sptCommand(many, "--json"), ">/dev/full",
       "No space left on device"},
      {"a file limit within a long --json", "ulimit -f 6; ", sptCommand(many, "--json"),
       ">json.txt", "File too large"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A reader that has gone is no error (see the pipe test of the output errors).
    const ShellResult full = shell("cd " + quote(drives.tree.root()) + " && { " + c.before +
                                   std::string(kHangGuard) + c.spt + " 2>&1 " + c.redirect + "; }");
    EXPECT_EQ(full.status, 3);
    EXPECT_EQ(full.output, std::string("spt: write error: ") + c.message + "\n");
  }
  // The limit (a few KB, in the shell's blocks) let the document's start through, no end.
  const std::string start = readFile(drives.tree.path("json.txt"));
  EXPECT_GE(start.size(), 3072u);
  EXPECT_TRUE(start.starts_with("{\n  \"version\": ")) << start.substr(0, 40);
  EXPECT_EQ(start.find("\"machine\""), std::string::npos);
}

TEST(Unwatched, OutputToAFileWaitsForNothing) {
  // A banner of 20 ticks a step would take 34 s on a terminal; prompts wait for Enter there.
  TempTree tree;
  tree.file("SPACETAB.CTL", test::controlText('J', {"DE=20"}));
  const std::string drive = tree.dir("c");
  const ShellResult result = shell("cd " + quote(tree.root()) + " && timeout -s KILL 10 " +
                                   sptCommand("SPACETAB_DRIVES=" + quote("C=" + drive), "C:") +
                                   " </dev/null >screen.txt 2>err.txt");
  EXPECT_NE(result.status, 137) << "spt took the banner's seconds";
  EXPECT_EQ(readFile(tree.path("err.txt")), "");
  const std::vector<std::string> rows = linesOf(readFile(tree.path("screen.txt")));
  ASSERT_EQ(rows.size(), 25u);
  // The banner ran its 31 steps, at once.
  std::string banner = std::string(9, ' ') + std::string(texts::kBannerText.substr(31)) +
                       std::string(texts::kBannerText.substr(0, 31));
  banner.erase(banner.find_last_not_of(' ') + 1);
  EXPECT_EQ(rows[24], banner);
}

TEST(Unwatched, OnATerminalTheBannerStillRuns) {
  if (!installed("tmux")) GTEST_SKIP() << "tmux is not installed";
  TempTree tree;
  tree.file("SPACETAB.CTL", test::controlText('C', {"BO=2", "DE=03"}));
  const std::string drive = tree.dir("c");
  SptPane spt;
  ASSERT_TRUE(spt.run(25, 80, tree.root(), "SPACETAB_DRIVES=" + quote("C=" + drive), "C:"));
  // Two different steps of the banner seen while spt runs: it moves in real time.
  const auto bannerRow = [&] {
    const std::vector<std::string> rows = spt.rows();
    return rows.size() == 25 ? rows[24] : std::string();
  };
  std::string first;
  ASSERT_TRUE(eventually([&] {
    first = bannerRow();
    return first.find("SPACETAB") != std::string::npos;
  })) << first
      << spt.standardError();
  ASSERT_TRUE(eventually([&] { return bannerRow() != first; }, 5s)) << first;
  EXPECT_EQ(spt.status(0ms), -1) << "still running";
  spt.sendKeys("x");
  EXPECT_NE(spt.status(20s), -1);
}

}  // namespace
}  // namespace spt::test
