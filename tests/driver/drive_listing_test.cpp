// --list and --json from a simulated PC's catalog: df's units and use %, the table's columns,
// the document's keys and figures as a JSON parser reads them, and the panel's facts.
#include "driver/df_table.h"
#include "driver/json_report.h"
#include "driver/listing_selection.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/run_time_error.h"
#include "platform/sim/sim_catalog.h"
#include "platform/sim/sim_machine.h"
#include "platform/space_shares.h"
#include "support/doubles/test_doubles.h"
#include "sysinfo/panel_facts.h"

namespace spt {
namespace {

// Each expected text follows from three rules: powers of 1024, one decimal while the figure is
// below 10, and rounding up. The edge cases are where rounding crosses a limit: 10 * 1024 - 1 is
// 9.999K, which rounds up to 10 and so loses its decimal, and 1024 * 1024 - 1 is 1023.999K, which
// rounds up to 1024K and must carry into the next unit as 1.0M.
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
  // The suffix defaults to none, so a case that leaves it out expects bare numbers, as with a
  // block size that was given as a number.
  const auto blocks = [](uint64_t bytes, std::string suffix = "") {
    return SizeUnit{Kind::kBlocks, bytes, std::move(suffix)};
  };
  struct Case {
    SizeUnit unit;
    uint64_t bytes[3];
    std::string_view texts[3];
  };
  // 5000, 1236 and 3764 KiB in bytes: 5000 * 1024 = 5'120'000, and the third is the first less the
  // second.
  constexpr uint64_t kBig[] = {5'120'000, 1'265'664, 3'854'336};
  // 500, 12 and 488 KiB in bytes, small enough that the human units stay at K and reveal the
  // spelling: a capital K for 1024, a small k for 1000.
  constexpr uint64_t kSmall[] = {512'000, 12'288, 499'712};
  // Every figure is rounded up on its own, so a row need not add up: in blocks of 1 MiB, 4.88,
  // 1.21 and 3.68 become 5, 2 and 4. With 1536 bytes a block, 512'000 gives 333.3 and so 334,
  // while 12'288 divides evenly and stays 8. The last row guards the rounding against overflow:
  // adding a block less one to UINT64_MAX before dividing would wrap around in 64 bits, yet 16 is
  // expected.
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

// Each size goes through parseBlockSize, and the unit that comes out goes on to blocksHeading, so
// the headings are checked on parsed units rather than on units made by hand.
TEST(DriveListing, BlockSizesAsDfReadsAndHeadsThem) {
  // df -B's SIZE and the heading df gives it, with and without -P.
  struct Case {
    std::string_view size;
    uint64_t bytes;
    // The suffix is what gets written after every number. It is set just for a size that names a
    // unit without a count: "M" gives "M", while "1M" gives none, though both mean 1048576 bytes.
    // Its spelling is normalized, so "k" becomes "K" and "KB" becomes "kB".
    std::string_view suffix, heading, portableHeading;
  };
  // The plain heading depends on the byte count and the suffix, not on how the size was typed:
  // "1000", "1KB" and "1kB" all give 1kB-blocks. A count that is no whole number of 1024s is
  // scaled by 1000 and rounded up to one decimal, so 1536 is headed 1.6kB. The portable heading is
  // the exact byte count, for instance 3 * 1048576 = 3145728.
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
    // This must be an ASSERT: the lines below dereference the unit, which is empty when the size
    // was refused. The parser's own error goes into the failure message.
    ASSERT_TRUE(parsed.unit) << c.size << ": " << parsed.error;
    EXPECT_EQ(parsed.unit->kind, SizeUnit::Kind::kBlocks) << c.size;
    EXPECT_EQ(parsed.unit->blockBytes, c.bytes) << c.size;
    EXPECT_EQ(parsed.unit->suffix, c.suffix) << c.size;
    EXPECT_EQ(blocksHeading(*parsed.unit, false), c.heading) << c.size;
    EXPECT_EQ(blocksHeading(*parsed.unit, true), c.portableHeading) << c.size;
  }
  // These two words choose a scaled kind, where the unit varies with the figure, instead of a
  // fixed block size.
  EXPECT_EQ(parseBlockSize("human-readable").unit->kind, SizeUnit::Kind::kHuman);
  EXPECT_EQ(parseBlockSize("si").unit->kind, SizeUnit::Kind::kHumanSi);
  // Refused as df refuses them: no bytes, no number, an unknown or a lower-case e unit, a
  // fraction, more than 64 bits.
  for (const std::string_view bad : {"", "0", "0K", "xyz", "1Q", "1e", "1Ki", "1KIB", "1.5M", "=1M",
                                     "-1", "16E", "1Z", "18446744073709551616"}) {
    // The range cases sit right at the limit: 16E is 16 * 2^60 = 2^64, one more than 64 bits hold,
    // and 18446744073709551616 is the same number written out. "1Ki" and "1KIB" show that the
    // binary suffix has to be complete and its i small.
    const ParsedBlockSize parsed = parseBlockSize(bad);
    EXPECT_FALSE(parsed.unit) << bad;
    // Just the beginning of the message is fixed here; the wording after it may change without
    // breaking the test.
    EXPECT_TRUE(parsed.error.starts_with("bad block size: ")) << bad << ": " << parsed.error;
  }
}

TEST(DriveListing, UsePercentAsDfRoundsIt) {
  // df's Use%, used / (used + available) rounded up, on the figures df showed: used counts the
  // blocks kept for root, which available does not.
  struct Case {
    // The two free figures differ by the reserve: free is what ordinary users can still take,
    // rootFree also counts the blocks kept for root. Used is therefore total less rootFree.
    uint64_t total, free, rootFree;
    std::optional<uint64_t> percent;
  };
  // The ext4 row traced: used is 270'553'174'016 - 251'236'151'296 = 19'317'022'720, used plus
  // available is 102'745'280'512, and the quotient of 18.8% rounds up to 19. Dividing by the total
  // instead would give about 7%. In the last row used times 100 does not fit in 64 bits, so a
  // plain multiplication would spoil the result.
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
    // The expected value is an optional, so "no percentage" and 0% are different outcomes and
    // cannot stand in for each other.
    EXPECT_EQ(dfUsePercent(f), c.percent) << c.total << " " << c.free;
  }
}

// C: ready with a label of eleven characters, D: not ready, E: 0 bytes in all, F: none.
sim::Profile fourDrives() {
  // The index is the letter counted from A, so 2 is C:. A letter that is not set here, such as F:,
  // does not turn up in the listing at all.
  sim::Profile profile;
  // The figures are free clusters, all clusters and the two factors of the cluster size, 512 * 4 =
  // 2048 bytes. That makes 32'768'000 bytes in all, 31.25M and shown as 32M; 5'595 clusters are
  // used, 34.97% and shown as 35%. The dot takes the ninth place of the name and is dropped from
  // the label. "UTIL" comes back as the current directory.
  profile.drives[2] = sim::SimDrive{"SYSTEMDI.SKX", {10'405, 16'000, 512, 4}, "UTIL", 0};
  // The error code makes this drive list as not ready, with DOS error 71 and without figures.
  profile.drives[3] = sim::SimDrive{std::nullopt, {}, "", errc::kNotReady};
  // This drive answers without an error but has no clusters. It is ready, its sizes are real zeros
  // and not "-", and only the percentage is missing because there is nothing to divide by.
  profile.drives[4] = sim::SimDrive{std::nullopt, {0, 0, 512, 4}, "", 0};
  return profile;
}

TEST(DriveListing, TheTable) {
  sim::SimMachine machine(fourDrives());
  sim::SimCatalog catalog(machine);
  // A letter of 0 asks for all drives. A given letter narrows the list to that drive, and one the
  // machine lacks gives an empty list rather than an error.
  const std::string table = listTable(listDrives(catalog, 0));
  // The note on a drive that is not ready stands after the last column and has no heading, so it
  // does not widen the table for the other rows. The Label column is as wide as its longest entry,
  // SYSTEMDISKX.
  EXPECT_EQ(table,
            "Drive  Directory  Type  Label        Size  Used  Avail  Use%  Source\n"
            "C:     -          -     SYSTEMDISKX   32M   11M    21M   35%  -\n"
            "D:     -          -     -               -     -      -     -  -       not ready (DOS "
            "error 71)\n"
            "E:     -          -     -               0     0      0     -  -\n");
  EXPECT_EQ(listTable(listDrives(catalog, 'E')).find("C:"), std::string::npos);
  EXPECT_TRUE(listDrives(catalog, 'F').empty());
}

TEST(DriveListing, TheJsonDocument) {
  sim::SimMachine machine(fourDrives());
  sim::SimCatalog catalog(machine);
  sim::ManualTicks ticks;
  sim::MemoryFiles files;
  // The facts are kept in a variable because the processor speed is a measured value: the
  // expectations below take it from here instead of fixing a number.
  const SystemFacts facts = panelFacts(machine, ticks, files);
  const std::string text = jsonDocument(listDrives(catalog, 0), catalog.currentDrive(),
                                        catalog.currentDirectory(), facts);
  // Parsing throws on malformed text, so this line also proves that the document is valid JSON.
  // The references c, d and f below point into doc.
  const nlohmann::json doc = nlohmann::json::parse(text);
  EXPECT_EQ(doc["version"], "2.01:a");
  EXPECT_EQ(doc["current_drive"], "C");
  EXPECT_EQ(doc["current_directory"], "C:\\UTIL");
  ASSERT_EQ(doc["drives"].size(), 3u);
  // The drives stand in the order of their letters: C: at 0, D: at 1, E: at 2.
  const nlohmann::json& c = doc["drives"][0];
  EXPECT_EQ(c["letter"], "C");
  EXPECT_TRUE(c["directory"].is_null());
  EXPECT_TRUE(c["type"].is_null());
  EXPECT_EQ(c["label"], "SYSTEMDISKX");
  EXPECT_EQ(c["state"], "ready");
  EXPECT_TRUE(c["dos_error"].is_null());
  EXPECT_EQ(c["total_bytes"], 16'000u * 2048);
  EXPECT_EQ(c["free_bytes"], 10'405u * 2048);
  // The simulated disk keeps no reserve for root, so both free figures are the same 10'405
  // clusters.
  EXPECT_EQ(c["root_free_bytes"], 10'405u * 2048);
  EXPECT_EQ(c["cluster_bytes"], 2048u);
  // The share in the document is not rounded: 10'405 of 16'000 clusters is 65.03125%, where the
  // table would show a whole number.
  EXPECT_DOUBLE_EQ(c["percent_free"].get<double>(), 10'405.0 * 2048 / (16'000.0 * 2048) * 100.0);
  const nlohmann::json& d = doc["drives"][1];
  EXPECT_EQ(d["state"], "not-ready");
  EXPECT_EQ(d["dos_error"], 71);
  // Unknown figures are null and not 0, so a reader can tell a drive that did not answer from one
  // with no space, like E:.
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
  // For these entries it is enough that the panel says something; their wording is not fixed here.
  for (const char* key : {"joystick", "parallel", "serial", "floppies"})
    EXPECT_FALSE(doc["machine"][key].get<std::string>().empty()) << key;

  // The same facts as data: numbers, short names, null where a fact is absent.
  const nlohmann::json& f = doc["facts"];
  EXPECT_EQ(f["model_byte"], 0xFC);
  EXPECT_EQ(f["model"], "PC/AT");
  // The class is a running number, not a digit of the processor's name: 3 stands for the 80286,
  // and the next test pairs 4 with the 80386 and 1 with the 8088.
  EXPECT_EQ(f["processor_class"], 3);
  EXPECT_EQ(f["processor"], "80286");
  EXPECT_EQ(f["processor_mhz"], *facts.processorMHz);
  EXPECT_TRUE(f["bios_date"].is_null());
  // Zero means that the probe ran and found no mouse; without the probe the value is null, as the
  // next test shows for the monochrome PC.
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
    // Only the keys named here are compared, so a case lists just what it is about. A nullptr
    // becomes JSON's null, which means the fact must be reported as absent.
    std::vector<std::pair<const char*, nlohmann::json>> expected;
  };
  SystemFacts vga;
  vga.modelByte = 0x42;  // no name: the panel shows its number
  vga.cpuClass = 4;
  vga.biosDate = "01/15/92";
  vga.mouseButtons = 3;
  vga.display = SystemFacts::Display::kVga;
  vga.verify = true;
  // The speed, the BIOS date, the mouse and the rest keep their defaults, which stand for facts
  // nobody determined.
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
    // An empty drive list is valid input: the facts do not depend on any drive.
    const nlohmann::json doc = nlohmann::json::parse(jsonDocument({}, 'C', "C:\\", c.facts));
    for (const auto& [key, value] : c.expected)
      EXPECT_EQ(doc["facts"][key], value) << c.name << ": " << key;
  }
}

TEST(DriveListing, ALabelAsGetLabelReadsIt) {
  // The simulated catalog takes find-first's name apart as GETLABEL does: the ninth character
  // goes, whatever it is, and the label is shown in UTF-8.
  const std::pair<const char*, const char*> cases[] = {
      {"SYSTEM", "SYSTEM"},
      {"SYSTEMDI.SKX", "SYSTEMDISKX"},
      {"ABCDEFGHXIJ", "ABCDEFGHIJ"},
      {"J\x94RG", "J\xC3\xB6RG"},
  };
  for (const auto& [name, shown] : cases) {
    sim::Profile profile;
    profile.drives[2] = sim::SimDrive{name, {10, 20, 512, 4}, "", 0};
    sim::SimMachine machine(profile);
    sim::SimCatalog catalog(machine);
    const std::vector<ListedDrive> listed = listDrives(catalog, 'C');
    // The size is asserted first because the lines below index into the list.
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].figures.label, shown) << name;
    EXPECT_EQ(listed[0].figures.totalBytes, 20u * 2048);
    EXPECT_FALSE(listed[0].figures.files) << "a DOS disk counts no inodes";
  }
}

TEST(DriveListing, ABlankLabelIsNoLabel) {
  // Trailing blanks are padding; blanks inside stay; only blanks: no label, "-" and null.
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"   ", std::nullopt},
      {"DATA   ", "DATA"},
      {"MY DISK", "MY DISK"},
      {" X", " X"},
  };
  for (const auto& [name, shown] : cases) {
    sim::Profile profile;
    profile.drives[2] = sim::SimDrive{name, {10, 20, 512, 4}, "", 0};
    sim::SimMachine machine(profile);
    sim::SimCatalog catalog(machine);
    const std::vector<ListedDrive> listed = listDrives(catalog, 'C');
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].figures.label, shown) << "[" << name << "]";
    const nlohmann::json doc = nlohmann::json::parse(jsonDocument(listed, 'C', "C:\\", {}));
    // A default-constructed json is null, which is what a missing label must become; an empty
    // string would be a different answer.
    EXPECT_EQ(doc["drives"][0]["label"], shown ? nlohmann::json(*shown) : nlohmann::json()) << name;
    if (!shown) {
      // The line feed at the start ties the match to the beginning of C:'s row, and the blanks
      // after the last dash show that nothing else follows in the Label column.
      EXPECT_NE(listTable(listed).find("\nC:     -          -     -    "), std::string::npos)
          << listTable(listed);
    }
  }
}

TEST(DriveListing, JsonStringsAreValidWhateverTheBytes) {
  ListedDrive odd;
  // One name holds every kind of byte the writer must tell apart: a quote and a backslash, a
  // control character, the byte FF that is never valid in UTF-8, a valid two-byte letter, two C1
  // controls (U+009B and U+0085) and DEL.
  odd.drive = {0, "/mnt/a\"b\\c\x01\xff\xc3\xa9\xc2\x9b\xc2\x85\x7f", "fuse.x"};
  odd.figures.state = CatalogFigures::State::kReady;
  odd.figures.totalBytes = 4096;
  odd.figures.freeBytes = 4096;
  const std::string text = jsonDocument({odd}, 'C', "/", SystemFacts{});
  const nlohmann::json doc = nlohmann::json::parse(text);
  EXPECT_TRUE(doc["drives"][0]["letter"].is_null()) << "a file system without a letter";
  // After parsing, the escapes are characters again, so the name matches the original except for
  // FF, which has become the replacement character U+FFFD.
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

// A drive of the host as the catalog describes it, ready with these figures.
ListedDrive hostDrive(char letter, std::string dir, std::string type, uint64_t device,
                      uint64_t total, uint64_t free, std::optional<uint64_t> files = std::nullopt,
                      std::optional<uint64_t> freeFiles = std::nullopt) {
  ListedDrive d;
  d.drive = {letter, std::move(dir), std::move(type)};
  d.drive.device = device;
  // The source follows from the device number, so two drives on one device also show the same
  // source, for instance /dev/x7.
  d.drive.source = "/dev/x" + std::to_string(device);
  d.figures.state = CatalogFigures::State::kReady;
  d.figures.totalBytes = total;
  d.figures.freeBytes = free;
  // No reserve for root by default; a test that needs one sets rootFreeBytes afterwards.
  d.figures.rootFreeBytes = free;
  // Left out, the counts stay empty, which the table shows as "-" and not as 0.
  d.figures.files = files;
  d.figures.freeFiles = freeFiles;
  return d;
}

TEST(DriveListing, InodesAndTheTotalOfEachFileSystemOnce) {
  // C: and D: are one file system (a drive list naming two of its directories, or a bind
  // mount): the total counts it once, by its device. btrfs counts no inodes.
  constexpr uint64_t kM = 1 << 20;
  ListedDrive hung;
  hung.drive = {'F', "/mnt/nfs", "nfs4"};
  // The device is known but the figures are not, so this drive gets its row and adds nothing to
  // the total.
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
  // The total adds C: and E: and skips D:, whose device 7 is already counted: 1000 + 300 = 1300
  // inodes, 1 + 200 = 201 used. Its percentage is worked out from those sums, 201 of 1300 being
  // 15.5% and so 16%, not from the percentages of the rows.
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
  // With chosen columns there is no Drive column to hold the word "total", so it goes into Source.
  // The sizes are 100 + 10 + 50 = 160M, the free space 40 + 10 + 50 = 100M.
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
  // Device 0 means unknown and must not be taken for a device the two drives share; otherwise the
  // total would be 100M instead of 200M.
  for (ListedDrive& d : simulated)
    d.drive.device = 0, d.drive.directory.clear();
  EXPECT_NE(listTable(simulated, sizes).find("200M    80M  total"), std::string::npos);
}

TEST(DriveListing, AllWithTheReasonInALastColumn) {
  ListedDrive automount;
  automount.drive = {0, "/net", "autofs"};
  automount.drive.leftOut = "automount point, not asked (that would mount it)";
  automount.drive.askable = false;
  // Not asked is no failure: the row has dashes for its figures but no note about DOS errors.
  automount.figures.state = CatalogFigures::State::kNotAsked;
  // This file system was asked and reports zero bytes, so its row shows zeros where the automount
  // point shows dashes.
  ListedDrive proc = hostDrive(0, "/proc", "proc", 3, 0, 0);
  proc.drive.leftOut = "pseudo file system";
  TableOptions all;
  all.reasons = true;
  // C: was not left out, so its row ends right after Source, without padding for the empty last
  // column.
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
  // The first drive has 5000 KiB with 1236 used and 2 of its inodes taken; the second has 3 GiB,
  // all free, or 3 * 1024 * 1024 = 3145728 blocks of 1 KiB.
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
  // The drive that is not ready keeps its row, but the note about the DOS error is missing in this
  // layout. The total of 1236 blocks in 3150728 is 0.04%, which rounds up to 1%.
  EXPECT_EQ(listTable(drives, p),
            "Filesystem  1024-blocks  Used  Available  Capacity  Mounted on\n"
            "/dev/x7            5000  1236       3764       25%  /\n"
            "/dev/x10        3145728     0    3145728        0%  /data\n"
            "srv:/x                -     -          -         -  /mnt/nfs\n"
            "total           3150728  1236    3149492        1%  -\n");
  // Starts again from the defaults, so that total, reasons and width do not carry over.
  p = {};
  p.portable = true;
  p.typeColumn = true;
  // A scaled unit has no block size to name in a heading, so even the portable layout goes back to
  // Size, Avail and Use%.
  p.unit = SizeUnit{SizeUnit::Kind::kHumanSi};
  p.unitGiven = true;
  EXPECT_EQ(listTable({drives[0]}, p),
            "Filesystem  Type  Size  Used  Avail  Use%  Mounted on\n"
            "/dev/x7     ext4  5.2M  1.3M   3.9M   25%  /\n");
  p.typeColumn = false;
  p.inodes = true;
  // The unit is still set to the scaled kind from above, but without this flag it does not count,
  // and the inodes stay exact.
  p.unitGiven = false;  // -P -i: exact counts
  EXPECT_EQ(listTable({drives[0]}, p),
            "Filesystem   Inodes  IUsed    IFree  IUse%  Mounted on\n"
            "/dev/x7     3084757      2  3084755     1%  /\n");
  // The usual columns in blocks: df's headings for the sizes, the counts exact unless -h or -H.
  TableOptions k;
  k.unit = SizeUnit{SizeUnit::Kind::kBlocks, 1 << 20};
  k.unitGiven = true;
  // In blocks of 1 MiB the drive's 4.88, 1.21 and 3.68 round up to 5, 2 and 4. The percentage
  // comes from the bytes: 1236 of 5000 is 24.7%, hence 25%, whereas the rounded blocks would give
  // 34%.
  EXPECT_EQ(listTable({drives[0]}, k),
            "Drive  Directory  Type  Label  1M-blocks  Used  Available  Use%  Source\n"
            "C:     /          ext4  -              5     2          4   25%  /dev/x7\n");
  // When the columns are named one by one, the size still takes the block heading, but avail keeps
  // its short one.
  k.columns = {*listColumnNamed("size"), *listColumnNamed("avail")};
  EXPECT_EQ(listTable({drives[0]}, k), "1M-blocks  Avail\n        5      4\n");
  // An empty list of columns brings back the usual set.
  k.columns.clear();
  k.inodes = true;
  EXPECT_NE(listTable({drives[0]}, k).find("  3084757      2  3084755     1%"), std::string::npos);
  // The counts are scaled by 1024 like sizes: 3084757 is 2.94M, rounded up to 3.0M, while 2 is too
  // small for a unit and has no decimal.
  k.unit = SizeUnit{SizeUnit::Kind::kHuman};
  EXPECT_NE(listTable({drives[0]}, k).find("  3.0M      2   3.0M     1%"), std::string::npos);
}

TEST(DriveListing, SortedByAColumn) {
  constexpr uint64_t kM = 1 << 20;
  ListedDrive hung;
  // The drive without figures comes first in the list, so a sort by size has to move it to the end
  // to pass.
  hung.drive = {'B', "/mnt/nfs", "nfs4"};
  hung.figures.state = CatalogFigures::State::kNotReady;
  const std::vector<ListedDrive> drives = {
      hung,
      hostDrive('C', "/", "ext4", 7, 100 * kM, 10 * kM),
      hostDrive('D', "/srv", "xfs", 3, 50 * kM, 40 * kM),
      hostDrive(0, "/data", "btrfs", 10, 200 * kM, 100 * kM),
  };
  // Sorts a copy, so each key starts from the same order, and gives the result as a string of
  // letters, with "-" for the drive that has none.
  const auto order = [&](std::string_view key) {
    std::vector<ListedDrive> sorted = drives;
    sortDrives(sorted, *listColumnNamed(key));
    std::string letters;
    for (const ListedDrive& d : sorted)
      letters += d.drive.letter != 0 ? d.drive.letter : '-';
    return letters;
  };
  // What goes last is a missing value, not a drive that failed: B has no size and no source and
  // ends up last there, but its type and directory are known and sort among the others. Equal or
  // missing values must keep their order, which is why iused, where no drive has a count, returns
  // the list unchanged.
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

TEST(DriveListing, JsonOfDfsUseTheMountOptionsAndWhatWasLeftOut) {
  constexpr uint64_t kM = 1 << 20;
  ListedDrive c = hostDrive('C', "/", "ext4", 7, 100 * kM, 10 * kM);
  // Used is 100 - 15 = 85, and the reserve of 5 is counted neither as used nor as available, so
  // the divisor is 85 + 10 = 95.
  c.figures.rootFreeBytes = 15 * kM;  // 85 used of 95: 89.47... up to 90
  // The last option has a comma inside its quotes and is still one option; as an array the
  // document keeps it whole, where a joined string would have to be split again.
  c.drive.options = std::vector<std::string>{"rw", "relatime", "context=\"a,b\""};
  ListedDrive proc = hostDrive(0, "/proc", "proc", 3, 0, 0);
  proc.drive.leftOut = "pseudo file system";
  // An empty list is not the same as none: it means a mount without options and becomes [], while
  // the automount point below, whose options are never set, gets null.
  proc.drive.options = std::vector<std::string>{};
  ListedDrive automount;
  automount.drive = {0, "/net", "autofs"};
  automount.drive.leftOut = "automount point, not asked (that would mount it)";
  automount.figures.state = CatalogFigures::State::kNotAsked;
  const nlohmann::json doc =
      nlohmann::json::parse(jsonDocument({c, proc, automount}, 'C', "/", SystemFacts{}));
  const nlohmann::json& d = doc["drives"];
  EXPECT_EQ(d[0]["use_percent"], 90);
  // The two percentages answer different questions and need not add up to 100: 10 of 100 free
  // here, 90% used by df's count.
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
  // A backslash in a name is doubled and a line feed is written as \x0A. Without the doubling both
  // mounts would look the same in the table.
  const std::string table =
      listTable({drive("/mnt/a\\x0Ab", "L\\"), drive("/mnt/a\nb", "\xe2\x80\xaeLAB")});
  EXPECT_NE(table.find("/mnt/a\\\\x0Ab  tmpfs  L\\\\ "), std::string::npos) << table;
  // The escaped name is one character shorter than the one above, hence the third blank: widths
  // are counted on the text as shown. The override is written as its three bytes, so it cannot
  // turn the row around on a terminal.
  EXPECT_NE(table.find("/mnt/a\\x0Ab   tmpfs  \\xE2\\x80\\xAELAB"), std::string::npos) << table;
}

}  // namespace
}  // namespace spt
