// --json's document: its keys and figures as a JSON parser reads them, whatever the bytes of the
// names, and the panel's facts of several machines.
#include "driver/json_report.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "driver/listing_cases.h"
#include "driver/listing_selection.h"
#include "platform/sim/sim_catalog.h"
#include "platform/sim/sim_machine.h"
#include "support/doubles/test_doubles.h"
#include "sysinfo/panel_facts.h"

namespace spt {
namespace {

TEST(DriveListing, TheJsonDocument) {
  sim::SimMachine machine(fourDrives());
  sim::SimCatalog catalog(machine);
  sim::ManualTicks ticks;
  sim::MemoryFiles files;
  const SystemFacts facts = panelFacts(machine, ticks, files);
  const std::string text = jsonDocument(listDrives(catalog, 0), catalog.currentDrive(),
                                        catalog.currentDirectory(), facts);
  const nlohmann::json doc = nlohmann::json::parse(text);
  EXPECT_EQ(doc["version"], "2.01:a");
  EXPECT_EQ(doc["current_drive"], "C");
  EXPECT_EQ(doc["current_directory"], "C:\\UTIL");
  ASSERT_EQ(doc["drives"].size(), 3u);
  const nlohmann::json& c = doc["drives"][0];
  EXPECT_EQ(c["letter"], "C");
  EXPECT_TRUE(c["directory"].is_null());
  EXPECT_TRUE(c["type"].is_null());
  EXPECT_EQ(c["label"], "SYSTEMDISKX");
  EXPECT_EQ(c["state"], "ready");
  EXPECT_TRUE(c["dos_error"].is_null());
  EXPECT_EQ(c["total_bytes"], 16'000u * 2048);
  EXPECT_EQ(c["free_bytes"], 10'405u * 2048);
  EXPECT_EQ(c["root_free_bytes"], 10'405u * 2048);
  EXPECT_EQ(c["cluster_bytes"], 2048u);
  EXPECT_DOUBLE_EQ(c["percent_free"].get<double>(), 10'405.0 * 2048 / (16'000.0 * 2048) * 100.0);
  const nlohmann::json& d = doc["drives"][1];
  EXPECT_EQ(d["state"], "not-ready");
  EXPECT_EQ(d["dos_error"], 71);
  EXPECT_TRUE(d["total_bytes"].is_null());
  EXPECT_TRUE(d["percent_free"].is_null());
  EXPECT_TRUE(doc["drives"][2]["percent_free"].is_null()) << "no size, no percentage";
  // The panel with both probes run: the speed, and the mouse even when there is none.
  EXPECT_EQ(doc["machine"]["machine"],
            "PC/AT 80286 " + std::to_string(*facts.processorMHz) + "Mhz");
  EXPECT_EQ(doc["machine"]["mouse"], "No Mouse");
  EXPECT_EQ(doc["machine"]["bios"], "BIOS No Date");
  EXPECT_EQ(doc["machine"]["memory"], "Memory 640K");
  EXPECT_EQ(doc["machine"]["dos"], "DOS 3.30");
  EXPECT_EQ(doc["machine"]["display"], "EGA 256K Color");
  EXPECT_EQ(doc["machine"]["verify"], "Verify Off");
  for (const char* key : {"joystick", "parallel", "serial", "floppies"})
    EXPECT_FALSE(doc["machine"][key].get<std::string>().empty()) << key;

  // The same facts as data: numbers, short names, null where a fact is absent.
  const nlohmann::json& f = doc["facts"];
  EXPECT_EQ(f["model_byte"], 0xFC);
  EXPECT_EQ(f["model"], "PC/AT");
  EXPECT_EQ(f["processor_class"], 3);
  EXPECT_EQ(f["processor"], "80286");
  EXPECT_EQ(f["processor_mhz"], *facts.processorMHz);
  EXPECT_TRUE(f["bios_date"].is_null());
  EXPECT_EQ(f["mouse_buttons"], 0);
  EXPECT_EQ(f["memory_kib"], 640);
  EXPECT_EQ(f["dos_major"], 3);
  EXPECT_EQ(f["dos_minor"], 30);
  EXPECT_EQ(f["display"], "ega-color");
  EXPECT_EQ(f["ega_memory_kib"], 256);
  EXPECT_EQ(f["verify"], false);

  // Figures a DOS disk has: used is all but the free clusters; it counts no inodes, has no
  // source and is never read-only.
  EXPECT_EQ(c["used_bytes"], (16'000u - 10'405u) * 2048);
  EXPECT_TRUE(c["inodes_total"].is_null());
  EXPECT_TRUE(c["inodes_free"].is_null());
  EXPECT_TRUE(c["source"].is_null());
  EXPECT_EQ(c["read_only"], false);
  EXPECT_TRUE(d["used_bytes"].is_null()) << "not ready: no figures";
  for (const nlohmann::json& drive : doc["drives"])
    for (const char* key : {"directory_bytes", "label_bytes", "source_bytes"})
      EXPECT_FALSE(drive.contains(key)) << key << ": only for a name that is no UTF-8";
}

TEST(DriveListing, JsonFactsOfOtherMachines) {
  struct Case {
    const char* name;
    SystemFacts facts;
    std::vector<std::pair<const char*, nlohmann::json>> expected;
  };
  SystemFacts vga;
  vga.modelByte = 0x42;  // no name: the panel shows its number
  vga.cpuClass = 4;
  vga.biosDate = "01/15/92";
  vga.mouseButtons = 3;
  vga.display = SystemFacts::Display::kVga;
  vga.verify = true;
  SystemFacts mono;
  mono.cpuClass = 1;
  mono.display = SystemFacts::Display::kMono;
  const Case cases[] = {
      {"a VGA machine of an unknown model",
       vga,
       {{"model", nullptr},
        {"model_byte", 0x42},
        {"processor", "80386"},
        {"processor_mhz", nullptr},
        {"bios_date", "01/15/92"},
        {"mouse_buttons", 3},
        {"display", "vga"},
        {"ega_memory_kib", nullptr},
        {"verify", true}}},
      {"a monochrome PC without the probes",
       mono,
       {{"processor", "8088"}, {"mouse_buttons", nullptr}, {"display", "mono"}}},
  };
  for (const Case& c : cases) {
    const nlohmann::json doc = nlohmann::json::parse(jsonDocument({}, 'C', "C:\\", c.facts));
    for (const auto& [key, value] : c.expected)
      EXPECT_EQ(doc["facts"][key], value) << c.name << ": " << key;
  }
}

TEST(DriveListing, JsonStringsAreValidWhateverTheBytes) {
  ListedDrive odd;
  odd.drive = {0, "/mnt/a\"b\\c\x01\xff\xc3\xa9\xc2\x9b\xc2\x85\x7f", "fuse.x"};
  odd.figures.state = CatalogFigures::State::kReady;
  odd.figures.totalBytes = 4096;
  odd.figures.freeBytes = 4096;
  const std::string text = jsonDocument({odd}, 'C', "/", SystemFacts{});
  const nlohmann::json doc = nlohmann::json::parse(text);
  EXPECT_TRUE(doc["drives"][0]["letter"].is_null()) << "a file system without a letter";
  EXPECT_EQ(doc["drives"][0]["directory"],
            "/mnt/a\"b\\c\x01\xEF\xBF\xBD\xC3\xA9\xc2\x9b\xc2\x85\x7f");
  EXPECT_EQ(doc["drives"][0]["percent_free"], 100.0);
  // Nothing a terminal acts on stands raw in the document: C0, DEL and C1 go as \u escapes.
  const std::string_view expected =
      "\"/mnt/a\\\"b\\\\c\\u0001\\ufffd\xc3\xa9\\u009b\\u0085\\u007f\"";
  EXPECT_NE(text.find(expected), std::string::npos) << text;
  // The bad byte's name also goes whole, as hexadecimal; the valid ones get no such key.
  EXPECT_EQ(doc["drives"][0]["directory_bytes"], "2f6d6e742f6122625c6301ffc3a9c29bc2857f");
  EXPECT_FALSE(doc["drives"][0].contains("type_bytes"));
  EXPECT_FALSE(doc.contains("current_directory_bytes"));
}

TEST(DriveListing, JsonOfDfsUseTheMountOptionsAndWhatWasLeftOut) {
  constexpr uint64_t kM = 1 << 20;
  ListedDrive c = hostDrive('C', "/", "ext4", 7, 100 * kM, 10 * kM);
  c.figures.rootFreeBytes = 15 * kM;  // 85 used of 95: 89.47... up to 90
  c.drive.options = std::vector<std::string>{"rw", "relatime", "context=\"a,b\""};
  ListedDrive proc = hostDrive(0, "/proc", "proc", 3, 0, 0);
  proc.drive.leftOut = "pseudo file system";
  proc.drive.options = std::vector<std::string>{};
  ListedDrive automount;
  automount.drive = {0, "/net", "autofs"};
  automount.drive.leftOut = "automount point, not asked (that would mount it)";
  automount.figures.state = CatalogFigures::State::kNotAsked;
  const nlohmann::json doc =
      nlohmann::json::parse(jsonDocument({c, proc, automount}, 'C', "/", SystemFacts{}));
  const nlohmann::json& d = doc["drives"];
  EXPECT_EQ(d[0]["use_percent"], 90);
  EXPECT_DOUBLE_EQ(d[0]["percent_free"].get<double>(), 10.0) << "the bar's share: free / size";
  EXPECT_EQ(d[0]["options"], nlohmann::json({"rw", "relatime", "context=\"a,b\""}));
  EXPECT_TRUE(d[0]["left_out"].is_null());
  EXPECT_TRUE(d[1]["use_percent"].is_null()) << "no space counted";
  EXPECT_EQ(d[1]["options"], nlohmann::json::array());
  EXPECT_EQ(d[1]["left_out"], "pseudo file system");
  EXPECT_EQ(d[2]["state"], "not-asked");
  EXPECT_TRUE(d[2]["use_percent"].is_null());
  EXPECT_TRUE(d[2]["options"].is_null()) << "no mount known";
}

TEST(DriveListing, TheJsonDocumentGoesOutInPiecesAsItIsMade) {
  // Three hundred mounts, one with a name longer than a piece: the pieces stay small, and
  // joined they are the document.
  std::vector<ListedDrive> drives;
  for (int i = 0; i < 300; ++i)
    drives.push_back(
        hostDrive(0, "/srv/m" + std::to_string(i), "tmpfs", uint64_t(i), 1 << 16, 1 << 15));
  drives[7].drive.directory = "/" + std::string(10'000, 'x');
  std::vector<std::string> pieces;
  writeJsonDocument(drives, 'C', "/", SystemFacts{},
                    [&](std::string_view piece) { pieces.emplace_back(piece); });
  std::string joined;
  for (const std::string& piece : pieces) {
    EXPECT_FALSE(piece.empty());
    joined += piece;
  }
  EXPECT_EQ(joined, jsonDocument(drives, 'C', "/", SystemFacts{}));
  EXPECT_EQ(nlohmann::json::parse(joined)["drives"].size(), 300u);
  ASSERT_GT(pieces.size(), 10u);
  const std::string longName(10'000, 'x');
  for (const std::string& piece : pieces) {
    if (piece.find(longName) == std::string::npos) {
      EXPECT_LE(piece.size(), 8192u) << "no piece holds more than a few drives";
    }
  }
}

}  // namespace
}  // namespace spt
