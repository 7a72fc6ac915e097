// DOS names on the host: where a name leads in the drive map, the case-blind entry match, and
// labels in find-first's form.
#include "platform/host/drives/dos_names.h"

#include <gtest/gtest.h>

namespace spt::host {
namespace {

constexpr int C = 3, D = 4;

std::string spelt(const LookupPlan& plan) {
  std::string out = plan.root;
  for (const auto& c : plan.components)
    out += (out.ends_with('/') ? "" : "/") + c.spelt;
  return out;
}

TEST(SameDosName, IgnoresLetterCaseOnly) {
  struct Case {
    const char* dos;
    const char* host;
    bool same;
  };
  const Case cases[] = {
      {"SPACETAB.CTL", "spacetab.ctl", true},
      {"SPACETAB.CTL", "SpaceTab.Ctl", true},
      {"SPACETAB.CTL", "spacetab.ctl~", false},
      {"SPACETAB.CT", "spacetab.ctl", false},
      {"J\x99RG", "j\xC3\xB6rg", true},          // Ö against ö
      {"J\x94RG", "J\xC3\x96RG", true},          // ö against Ö
      {"??", "\xE6\x97\xA5\xE6\x9C\xAC", true},  // characters code page 437 lacks read as "?"
      {"A?", "a\xFF", true},                     // so does a byte that is no UTF-8
      // Overlong forms, surrogates and values above U+10FFFF are faults, never the character
      // they would encode: an overlong dot (C0 AE, E0 80 AE, F0 80 80 AE) is no dot.
      {"SPACETAB.CTL", "SPACETAB\300\256CTL", false},
      {"SPACETAB??CTL", "SPACETAB\300\256CTL", true},  // C0 starts nothing
      {"SPACETAB.CTL", "SPACETAB\340\200\256CTL", false},
      {"SPACETAB?CTL", "SPACETAB\340\200\256CTL", true},
      {"SPACETAB?CTL", "SPACETAB\360\200\200\256CTL", true},
      {"A?Z", "A\xED\xA0\x80Z", true},      // a surrogate
      {"A?Z", "A\xF4\x90\x80\x80Z", true},  // above U+10FFFF
      {"A?Z", "A\xE2\x82Z", true},          // a cut sequence is one fault
      {"ABC", "ab", false},
      {"", "", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(sameDosName(c.dos, c.host), c.same) << c.dos << " / " << c.host;
}

class PlanLookup : public ::testing::Test {
 protected:
  DriveMap map = parseDriveList("C=/;D=/home").map;
  NameContext inHome{map, D, locateWorkingDirectory(map, "/home/me"), "/home/me"};
};

TEST_F(PlanLookup, NamesThroughTheDriveMap) {
  struct Case {
    const char* dos;
    const char* path;
    int drive;
  };
  const Case cases[] = {
      {"SPACETAB.CTL", "/home/me/SPACETAB.CTL", D},
      {"SUB\\..\\X", "/home/me/X", D},
      {"..\\..\\..\\X", "/home/X", D},  // never above the drive's directory
      {"\\X", "/home/X", D},
      {"D:X", "/home/me/X", D},
      {"d:\\TOOLS\\SPACETAB.CTL", "/home/TOOLS/SPACETAB.CTL", D},
      {"C:X", "/X", C},
      {"C:\\HOME\\ME\\SPACETAB.CTL", "/HOME/ME/SPACETAB.CTL", C},
      {"C:/HOME//ME/./A.B", "/HOME/ME/A.B", C},
      {"/HOME/ME/SPACETAB.CTL", "/HOME/ME/SPACETAB.CTL", C},  // a host path
      {"/home/me/x", "/home/me/x", D},
      {"C:\\\x94L", "/\xC3\xB6L", C},  // code page 437 spelt in UTF-8
  };
  for (const Case& c : cases) {
    const auto plan = planLookup(c.dos, inHome);
    ASSERT_TRUE(plan) << c.dos;
    EXPECT_EQ(spelt(*plan), c.path) << c.dos;
    EXPECT_EQ(plan->drive, c.drive) << c.dos;
  }
  const auto plan = planLookup("C:\\HOME\\\x94L", inHome);
  EXPECT_EQ(plan->components.back().dos, "\x94L");
}

TEST_F(PlanLookup, NamesOfNoFile) {
  for (const char* dos : {"", "C:", "C:\\", "SUB\\", "E:\\X", "E:X", "..", "1:X"})
    EXPECT_FALSE(planLookup(dos, inHome)) << dos;
}

TEST_F(PlanLookup, WorkingDirectoryUnderNoDrive) {
  const DriveMap dataOnly = parseDriveList("D=/data").map;
  const NameContext elsewhere{dataOnly, D, locateWorkingDirectory(dataOnly, "/home/me"),
                              "/home/me"};
  EXPECT_EQ(spelt(*planLookup("SPACETAB.CTL", elsewhere)), "/home/me/SPACETAB.CTL");
  EXPECT_EQ(spelt(*planLookup("..\\..\\..\\X", elsewhere)), "/X");
  EXPECT_EQ(spelt(*planLookup("\\X", elsewhere)), "/data/X");
  EXPECT_EQ(spelt(*planLookup("D:X", elsewhere)), "/data/X");
  EXPECT_FALSE(planLookup("C:X", elsewhere));

  const NameContext unknown{dataOnly, D, {}, ""};
  EXPECT_EQ(spelt(*planLookup("X", unknown)), "./X");
}

TEST(Labels, FindFirstForm) {
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},
      {"   ", ""},
      {"SYSTEM", "SYSTEM"},
      {"data disk", "data dis.k"},
      {"ABCDEFGH", "ABCDEFGH"},
      {"ABCDEFGHI", "ABCDEFGH.I"},
      {"ABCDEFGHIJK", "ABCDEFGH.IJK"},
      {"ABCDEFGHIJKLMNOP", "ABCDEFGH.IJK"},  // at most 11 characters
      {"BACKUP   ", "BACKUP"},
      {"J\xC3\xB6rg", "J\x94rg"},
      {"\xE6\x97\xA5\xE6\x9C\xAC", "??"},
      {"v1.2", "v1.2"},
  };
  for (const auto& [host, dos] : cases)
    EXPECT_EQ(labelInFindFirstForm(host), dos) << host;
}

TEST(Labels, UdevEscapes) {
  const std::pair<const char*, const char*> cases[] = {
      {"My\\x20Disk", "My Disk"}, {"a\\x2fb", "a/b"}, {"\\x4A\\x4b", "JK"},
      {"bad\\x2", "bad\\x2"},     {"\\xZZ", "\\xZZ"}, {"plain", "plain"},
  };
  for (const auto& [in, out] : cases)
    EXPECT_EQ(decodeUdevName(in), out) << in;
}

}  // namespace
}  // namespace spt::host
