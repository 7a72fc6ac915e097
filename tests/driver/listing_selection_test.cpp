// The drives a listing asks, from a simulated PC's catalog: the label as GETLABEL reads it, and a
// blank one as none in the table and the document alike.
#include "driver/listing_selection.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "driver/df_table.h"
#include "driver/json_report.h"
#include "platform/sim/sim_catalog.h"
#include "platform/sim/sim_machine.h"

namespace spt {
namespace {

// Drive C: of a simulated PC whose disk carries this label, as the listing asks it.
std::vector<ListedDrive> listedWithLabel(const char* label) {
  sim::Profile profile;
  profile.drives[2] = sim::SimDrive{label, {10, 20, 512, 4}, "", 0};
  sim::SimMachine machine(profile);
  sim::SimCatalog catalog(machine);
  return listDrives(catalog, 'C');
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
    const std::vector<ListedDrive> listed = listedWithLabel(name);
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
    const std::vector<ListedDrive> listed = listedWithLabel(name);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].figures.label, shown) << "[" << name << "]";
    const nlohmann::json doc = nlohmann::json::parse(jsonDocument(listed, 'C', "C:\\", {}));
    EXPECT_EQ(doc["drives"][0]["label"], shown ? nlohmann::json(*shown) : nlohmann::json()) << name;
    if (!shown) {
      EXPECT_NE(listTable(listed).find("\nC:     -          -     -    "), std::string::npos)
          << listTable(listed);
    }
  }
}

}  // namespace
}  // namespace spt
