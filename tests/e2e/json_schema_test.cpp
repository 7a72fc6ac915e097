// The built spt's --json against the document's schema in docs/, checked by Debian's validator
// (python3-jsonschema, as /usr/bin/python3 sees it): this machine's drives, every file system
// (--all), names of bytes that are no UTF-8, drives that do not answer (a stalled one, a hung
// FUSE mount, a path into one), an ext4 labelled with blanks, a simulated PC.
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "e2e/spt_pane.h"
#include "support/hung_mounts.h"
#include "support/shell.h"
#include "support/temp_tree.h"

namespace spt::test {
namespace {

const std::string kSchema = std::string(SPT_TEST_DIR) + "/../docs/spt-json.schema.json";

// Validates each file against the schema; status 0 when all hold, 1 with the faults said, 77
// when the validator is not there. Strict JSON: a byte that is no UTF-8 fails the read.
constexpr std::string_view kValidator = R"(
import json, sys
try:
    import jsonschema
except ImportError as e:
    print(e)
    sys.exit(77)
schema = json.load(open(sys.argv[1], encoding='utf-8'))
jsonschema.Draft202012Validator.check_schema(schema)
validator = jsonschema.Draft202012Validator(schema)
faults = 0
for path in sys.argv[2:]:
    with open(path, encoding='utf-8', errors='strict') as f:
        document = json.load(f)
    for error in validator.iter_errors(document):
        print(path, '/'.join(map(str, error.absolute_path)), error.message)
        faults += 1
sys.exit(1 if faults else 0)
)";

ShellResult validate(const std::vector<std::string>& files) {
  std::string command = "/usr/bin/python3 -c " + quote(kValidator) + " " + quote(kSchema);
  for (const std::string& file : files)
    command += " " + quote(file);
  return shell(command);
}

std::optional<std::string> whyNoValidator() {
  if (!installed("/usr/bin/python3")) return "no /usr/bin/python3";
  const ShellResult r = shell("/usr/bin/python3 -c 'import jsonschema'");
  if (r.status != 0) return "/usr/bin/python3 cannot import jsonschema (python3-jsonschema)";
  return std::nullopt;
}

std::string fromHex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out += char(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

// Every byte from 0x80 to 0xFF in order: each is a continuation byte with no start before it,
// or a start byte followed by another start, so each one is a bad byte of its own.
std::string highBytes() {
  std::string name;
  for (int b = 0x80; b <= 0xFF; ++b)
    name += char(b);
  return name;
}

enum class Needs { kNothing, kNamespace, kHungMounts, kExt4 };

struct Case {
  const char* name;
  std::string command;  // the shell command that writes the document to "$out"
  Needs needs;
};

TEST(JsonSchema, RealDocumentsHoldToIt) {
  if (const auto why = whyNoValidator()) GTEST_SKIP() << *why;
  TempTree tree;
  const std::string odd = tree.dir("n-" + highBytes());
  const std::string mounted = tree.dir("m-" + highBytes());
  const std::string stalled = tree.dir("stalled");
  const std::string hung = tree.path("hung");
  const std::string blank = tree.dir("blank");
  tree.file("at.pc", std::string(kFixedPc) + "[drive D]\nstate = not-ready\n");
  const std::string intoFile = " </dev/null >\"$out\"";
  const auto whyNot = [](Needs needs) -> std::optional<std::string> {
    if (needs == Needs::kHungMounts) return whyNoHungMounts();
    if (needs == Needs::kExt4 &&
        (!installed("mkfs.ext4") || access("/dev/loop-control", W_OK) != 0))
      return "needs mkfs.ext4 and loop devices";
    if (needs == Needs::kNamespace && (geteuid() != 0 || !installed("unshare")))
      return "needs root and unshare";
    return std::nullopt;
  };
  const std::vector<Case> cases = {
      {"this machine's drives", sptCommand("", "--json") + intoFile, Needs::kNothing},
      {"a drive list naming bytes 0x80-0xFF, from within it",
       "cd " + quote(odd) + " && " +
           sptCommand("SPACETAB_DRIVES=" + quote("C=" + odd + ";D=" + stalled), "--json") +
           intoFile,
       Needs::kNothing},
      {"a tmpfs mounted at bytes 0x80-0xFF, from within it",
       "unshare -m --propagation private sh -c " +
           quote("mount -t tmpfs -o size=1m spt-bytes " + quote(mounted) + " && cd " +
                 quote(mounted) + " && " + sptCommand("", "--json") + intoFile),
       Needs::kNamespace},
      {"a stalled drive",
       sptCommand("SPACETAB_TEST_STALL=D SPACETAB_DRIVES=" + quote("C=" + odd + ";D=" + stalled),
                  "--json") +
           intoFile,
       Needs::kNothing},
      {"a hung FUSE mount",
       withHungMounts({hung}, Hang::kReadNeverAnswered,
                      sptCommand("SPACETAB_DRIVES=" + quote("C=/;D=" + hung), "--json") + intoFile),
       Needs::kHungMounts},
      {"every file system, --all", sptCommand("", "--json -a") + intoFile, Needs::kNothing},
      {"a path into a hung FUSE mount",
       withHungMounts({hung}, Hang::kReadNeverAnswered,
                      sptCommand("", "--json " + quote(hung + "/deeper")) + intoFile),
       Needs::kHungMounts},
      {"an ext4 whose label is blanks",
       "truncate -s 8M " + quote(tree.path("blank.img")) + " && mkfs.ext4 -q -F -L '   ' " +
           quote(tree.path("blank.img")) + " && unshare -m --propagation private sh -c " +
           quote("mount -o loop " + quote(tree.path("blank.img")) + " " + quote(blank) + " && " +
                 sptCommand("", "--json " + quote(blank)) + intoFile),
       Needs::kExt4},
      {"a simulated PC",
       "cd " + quote(tree.root()) + " && " + sptCommand("SPACETAB_MACHINE=at.pc", "--json") +
           intoFile,
       Needs::kNothing},
  };
  std::vector<std::string> files;
  std::vector<const Case*> made;
  for (const Case& run : cases) {
    if (const auto why = whyNot(run.needs)) {
      std::cout << "[ SKIPPED  ] " << run.name << ": " << *why << "\n";
      continue;
    }
    const std::string file = tree.path("doc" + std::to_string(files.size()) + ".json");
    const ShellResult r = shell("out=" + quote(file) + "; export out; " + std::string(kHangGuard) +
                                "sh -c " + quote(run.command));
    ASSERT_EQ(r.status, 0) << run.name << ": " << r.output;
    files.push_back(file);
    made.push_back(&run);
  }
  const ShellResult checked = validate(files);
  EXPECT_EQ(checked.status, 0) << checked.output;

  // What the schema cannot say: the figures agree, and the bytes read back to the name.
  const std::string shownHigh = [] {
    std::string s;
    for (int b = 0x80; b <= 0xFF; ++b)
      s += "\xEF\xBF\xBD";
    return s;
  }();
  for (size_t i = 0; i < files.size(); ++i) {
    const std::string name = made[i]->name;
    const nlohmann::json doc = nlohmann::json::parse(readFile(files[i]));
    bool notReady = false, named = false;
    for (const nlohmann::json& d : doc["drives"]) {
      if (d["state"] == "ready") {
        EXPECT_EQ(d["used_bytes"].get<uint64_t>(),
                  d["total_bytes"].get<uint64_t>() - d["root_free_bytes"].get<uint64_t>())
            << name;
      }
      notReady = notReady || d["state"] == "not-ready";
      if (d.contains("directory_bytes")) {
        const std::string bytes = fromHex(d["directory_bytes"]);
        EXPECT_EQ(d["directory"], bytes.substr(0, bytes.size() - 128) + shownHigh) << name;
        EXPECT_TRUE(bytes == odd || bytes == mounted) << name;
        named = true;
      }
    }
    if (name.find("0x80") != std::string::npos) {
      EXPECT_TRUE(named) << name << ": a directory_bytes";
      ASSERT_TRUE(doc.contains("current_directory_bytes")) << name;
      const std::string cwd = fromHex(doc["current_directory_bytes"]);
      EXPECT_TRUE(cwd == odd || cwd == mounted) << name;
    } else {
      EXPECT_FALSE(doc.contains("current_directory_bytes")) << name;
    }
    if (name.find("stalled") != std::string::npos || name.find("hung") != std::string::npos ||
        name.find("simulated") != std::string::npos) {
      EXPECT_TRUE(notReady) << name << ": a drive that is not ready";
    }
    if (name.find("--all") != std::string::npos) {
      bool leftOut = false;
      for (const nlohmann::json& d : doc["drives"])
        if (d["directory"] == "/proc") leftOut = d["left_out"] == "pseudo file system";
      EXPECT_TRUE(leftOut) << name << ": /proc, left out as a pseudo file system";
    }
    if (name.find("path into") != std::string::npos) {
      ASSERT_EQ(doc["drives"].size(), 1u) << name;
      EXPECT_EQ(doc["drives"][0]["directory"], hung) << name;
      EXPECT_EQ(doc["drives"][0]["state"], "not-ready") << name;
    }
    if (name.find("ext4") != std::string::npos) {
      ASSERT_EQ(doc["drives"].size(), 1u) << name;
      EXPECT_EQ(doc["drives"][0]["type"], "ext4") << name;
      EXPECT_TRUE(doc["drives"][0]["label"].is_null()) << name << ": a label of blanks is none";
      EXPECT_GT(doc["drives"][0]["use_percent"].get<int>(), 0) << name;
    }
    if (name.find("simulated") != std::string::npos) {
      const nlohmann::json& c = doc["drives"][0];
      EXPECT_TRUE(c["source"].is_null()) << "a simulated drive has no source";
      EXPECT_TRUE(c["inodes_total"].is_null()) << "a DOS disk counts no inodes";
      EXPECT_EQ(c["used_bytes"], 200000 - 123456);
      EXPECT_EQ(doc["facts"]["model"], "PC/AT");
      EXPECT_EQ(doc["facts"]["memory_kib"], 640);
      EXPECT_TRUE(doc["facts"]["bios_date"].is_null());
    }
    if (name.find("tmpfs") != std::string::npos) {
      // In the namespace the tmpfs has a letter of its own; the drive that holds the working
      // directory is it.
      bool found = false;
      for (const nlohmann::json& d : doc["drives"]) {
        if (!d.contains("directory_bytes") || fromHex(d["directory_bytes"]) != mounted) continue;
        found = true;
        EXPECT_EQ(d["type"], "tmpfs");
        EXPECT_EQ(d["source"], "spt-bytes");
        EXPECT_EQ(d["read_only"], false);
        EXPECT_EQ(d["total_bytes"], 1 << 20);
        EXPECT_EQ(d["used_bytes"], 0);
        EXPECT_EQ(d["use_percent"], 0);
        const std::vector<std::string> options = d["options"];
        EXPECT_NE(std::find(options.begin(), options.end(), "size=1024k"), options.end())
            << d["options"].dump();
        EXPECT_NE(std::find(options.begin(), options.end(), "rw"), options.end());
        EXPECT_GT(d["inodes_total"].get<uint64_t>(), d["inodes_free"].get<uint64_t>());
        EXPECT_EQ(doc["current_drive"], d["letter"]);
      }
      EXPECT_TRUE(found) << readFile(files[i]);
    }
  }
}

TEST(JsonSchema, RefusesADocumentThatBreaksIt) {
  // The validator really runs: a document without a key, and one whose figures do not fit its
  // state, fail.
  if (const auto why = whyNoValidator()) GTEST_SKIP() << *why;
  TempTree tree;
  tree.file("at.pc", std::string(kFixedPc));
  const ShellResult r = shell("cd " + quote(tree.root()) + " && " +
                              sptCommand("SPACETAB_MACHINE=at.pc", "--json") + " >good.json");
  ASSERT_EQ(r.status, 0) << r.output;
  nlohmann::json doc = nlohmann::json::parse(readFile(tree.path("good.json")));
  nlohmann::json noKey = doc, wrongState = doc, badBytes = doc, blankLabel = doc,
                 fractionOfUse = doc, letterLeftOut = doc;
  noKey["drives"][0].erase("used_bytes");
  wrongState["drives"][0]["state"] = "not-ready";
  badBytes["drives"][0]["label_bytes"] = "4G";
  blankLabel["drives"][0]["label"] = "DATA ";
  fractionOfUse["drives"][0]["use_percent"] = 38.3;
  letterLeftOut["drives"][0]["left_out"] = "pseudo file system";
  const std::vector<std::string> faulty = {tree.file("no_key.json", noKey.dump()),
                                           tree.file("wrong_state.json", wrongState.dump()),
                                           tree.file("bad_bytes.json", badBytes.dump()),
                                           tree.file("blank_label.json", blankLabel.dump()),
                                           tree.file("fraction_of_use.json", fractionOfUse.dump()),
                                           tree.file("letter_left_out.json", letterLeftOut.dump())};
  EXPECT_EQ(validate({tree.path("good.json")}).status, 0);
  for (const std::string& file : faulty) {
    const ShellResult checked = validate({file});
    EXPECT_EQ(checked.status, 1) << file << ": " << checked.output;
  }
}

}  // namespace
}  // namespace spt::test
