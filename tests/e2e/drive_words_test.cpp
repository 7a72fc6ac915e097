// The built spt reading one drive word, in a working directory that holds entries of the very
// names typed: the DOS tails of one or two characters and the words that start with a letter
// and a colon are drives whatever exists, "." and the words starting with ./ are paths, and a
// longer word is a path only when it names something.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/spt_pane.h"
#include "support/shell.h"
#include "support/temp_tree.h"

namespace spt::test {
namespace {

struct Outcome {
  int status = -1;
  std::string out, err;
};

// C: and D: are two directories of the tree; the working directory w lies on C: and holds an
// entry of each name the table types.
class DriveWords : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* file : {"D", "@", "D ", "d:\\work", "7:x"})
      tree_.file(std::string("c/w/") + file, "x");
    for (const char* dir : {"7", "DX", "C:/x", "D:/data", "Dexists"})
      tree_.dir(std::string("c/w/") + dir);
    tree_.dir("d");
  }

  Outcome run(const std::string& arguments, std::string env = "") const {
    env += " SPACETAB_DRIVES=" + quote("C=" + tree_.path("c") + ";D=" + tree_.path("d"));
    const ShellResult result =
        shell("cd " + quote(tree_.path("c/w")) + " && " + std::string(kHangGuard) +
              sptCommand(env, arguments) + " </dev/null >../out.txt 2>../err.txt; echo $? >../st");
    Outcome o;
    if (result.status != 0) return o;
    o.status = std::atoi(readFile(tree_.path("c/st")).c_str());
    o.out = readFile(tree_.path("c/out.txt"));
    o.err = readFile(tree_.path("c/err.txt"));
    return o;
  }

  TempTree tree_;
};

// The drive the screen's text reports: the letter of the table's first line, or '!' for
// "Invalid Drive" in the bar chart; 0 for neither.
char screenDrive(const std::string& text) {
  if (text.find("Invalid Drive") != std::string::npos) return '!';
  const size_t row = text.find("\xe2\x94\x82  ");  // "│  D: ║" on row 8
  if (row == std::string::npos || text.compare(row + 6, 1, ":") != 0) return 0;
  return text[row + 5];
}

TEST_F(DriveWords, OnTheScreen) {
  struct Case {
    const char* word;  // as the shell gets it, quoted
    char drive;        // the drive reported, '!' for Invalid Drive, 0 for none
    int status;        // -1: the free space's
    const char* err;
  };
  const Case cases[] = {
      // One or two characters: the DOS tail, whatever the working directory holds.
      {"D", 'D', -1, ""},
      {"'D '", 'D', -1, ""},
      {"DX", 'D', -1, ""},
      {"7", '!', 1, ""},  // 0x37 AND 1Fh: drive W:
      {"@", 0, -1, ""},   // the current drive's figures, with no letter to show
      {"/x", '!', 1, ""},
      // A letter and a colon: that drive, the rest as DOS reads it.
      {"C:/x", 'C', -1, ""},
      {"D:/data", 'D', -1, ""},
      {"'d:\\work'", 'D', -1, ""},
      // Paths, whatever their shape would say to DOS.
      {"./D", 'C', -1, ""},
      {".", 'C', -1, ""},
      {"Dexists", 'C', -1, ""},
      {"7:x", 'C', -1, ""},  // no letter before the colon: a longer word that names something
      {"./DX/nothing", 0, 2, "spt: ./DX/nothing: No such file or directory\n"},
      // A longer word that names nothing: the DOS tail.
      {"Dnothing", 'D', -1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    const Outcome o = run(c.word);
    ASSERT_NE(o.status, -1) << "spt did not end";
    EXPECT_EQ(o.err, c.err);
    EXPECT_EQ(screenDrive(o.out), c.drive) << o.out;
    if (c.status >= 0) {
      EXPECT_EQ(o.status, c.status);
    } else {
      EXPECT_GE(o.status, 1);
      EXPECT_LE(o.status, 255);
    }
  }
}

TEST_F(DriveWords, InTheListingsAndTheCheck) {
  struct Case {
    const char* arguments;
    int status;
    const char* out;  // the start of standard output's second line (--list) or first (--check)
    const char* err;
  };
  const std::string d = tree_.path("d"), c = tree_.path("c");
  const Case cases[] = {
      {"--list D", 0, "D:", ""},
      {"--list 'D '", 2, "",
       "spt: not a drive: D  (a drive is a letter, D or D:; ./D  names a file or directory)\n"},
      {"--list D:/data", 0, "D:", ""},
      {"--list 'd:\\work'", 0, "D:", ""},
      {"--list ./D", 0, "C:", ""},
      {"--list 7", 2, "",
       "spt: not a drive: 7 (a drive is a letter, D or D:; ./7 names a file or directory)\n"},
      {"--list /x", 2, "",
       "spt: not a drive: /x (a drive is a letter, D or D:; //x names a file or directory)\n"},
      {"--check D", 0, "SPT DISK OK - D:", ""},
      {"--check C:/x", 0, "SPT DISK OK - C:", ""},
      {"--check ./7", 0, "SPT DISK OK - C:", ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.arguments);
    const Outcome o = run(k.arguments);
    EXPECT_EQ(o.status, k.status);
    EXPECT_EQ(o.err, k.err);
    const std::string out =
        std::string(k.arguments).starts_with("--list") && o.out.find('\n') != std::string::npos
            ? o.out.substr(o.out.find('\n') + 1)
            : o.out;
    EXPECT_TRUE(out.starts_with(k.out)) << o.out;
  }
}

TEST_F(DriveWords, TheSimulatedPcHasDrivesOnly) {
  tree_.file("at.pc", std::string(kFixedPc));
  const std::string machine = "SPACETAB_MACHINE=" + quote(tree_.path("at.pc"));
  for (const char* path : {".", "./D", "/"}) {
    const Outcome o = run(path, machine);
    EXPECT_EQ(o.status, 2) << path;
    EXPECT_EQ(o.out, "") << path;
    EXPECT_EQ(o.err,
              std::string("spt: ") + path +
                  ": the simulated PC of SPACETAB_MACHINE has no paths; name a drive (C:)\n");
  }
  const Outcome listed = run("--list 7", machine);
  EXPECT_EQ(listed.status, 2);
  EXPECT_EQ(listed.err, "spt: not a drive: 7 (a drive is a letter, D or D:)\n");
  // A longer word is the DOS tail there, whatever the host holds of that name: Dexists is D:.
  const Outcome o = run("Dexists", machine);
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(screenDrive(o.out), '!') << o.out;  // the fixed PC has no D:
}

}  // namespace
}  // namespace spt::test
