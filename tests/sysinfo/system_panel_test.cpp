// The "Miscellaneous" panel on simulated PCs: a whole screen with both optional probes, the facts
// of many machines row by row, the probes' order, and "Testing Speed" standing during the test.
#include "sysinfo/system_panel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "support/console_rig.h"
#include "support/doubles/simulated_pc.h"
#include "support/screen_text.h"

namespace spt {
namespace {

struct PanelRig {
  explicit PanelRig(std::string_view profile, bool speed = false, bool mouse = false,
                    bool monochrome = false)
      : pc(profile), console(test::consoleOn(pc, monochrome)) {
    settings.borderStyle = 2;
    settings.backgroundColor = monochrome ? 0 : 1;  // a monochrome screen shows no blue
    settings.headingColor = 14;
    settings.windowColor = 3;
    if (speed) settings.speedProbe = "Y";
    if (mouse) settings.mouseProbe = "Y";
    applyDefaults(settings);
    console.SETCOLORS(settings.textColor, settings.backgroundColor);
    console.CLEARSCREEN();
  }
  void draw() { drawAndKeep(); }
  SystemFacts drawAndKeep() { return drawSystemPanel(console, pc.video, dos, bios, settings); }
  std::string text(int row, int column, int count) const {
    return test::textAt(pc.video, row, column, count);
  }

  sim::SimulatedPc pc;
  TextConsole console;
  DosServices dos{pc.machine, pc.ticks, pc.files};
  BiosProbes bios{pc.machine};
  Settings settings;
};

TEST(SystemPanelScreen, EgaMonochromeWithTheMouseAndSpeedProbes) {
  PanelRig rig(
      "[machine]\nmodel = FE\nbios-date = 01/10/84\ncpu = 4\nspeed-ticks = 26\n"
      "equipment = 5241\nvideo = ega\nega-mode = mono\nega-memory = 128\nmouse = 3\n"
      "dos = 5.0\nverify = on\n",
      true, true, true);
  rig.draw();
  EXPECT_TRUE(test::matchesGolden(rig.pc.video, "panel_ega_mono_probes"));
  EXPECT_EQ(rig.text(7, 55, 25), "XT or Port. 80386 16Mhz  ");
  EXPECT_EQ(rig.text(8, 55, 24), "BIOS 01/10/84  3 b Mouse");
  EXPECT_EQ(rig.text(11, 55, 24), "DOS 5.0  EGA 128K   Mono");
}

// Rows 7-12 from column 55 to 79 for one machine.
struct PanelCase {
  const char* name;
  const char* profile;
  bool speed, mouse;
  std::vector<std::string> rows;  // 6 rows of 25 characters (columns 55-79)
};

TEST(SystemPanelFacts, EachMachineRowByRow) {
  const PanelCase kCases[] = {
      {"probes off: nothing for speed and mouse",
       "",
       false,
       false,
       {"PC/AT 80286              ", "BIOS No Date             ", "Memory 640K  Joy Stick 0 ",
        "Parallel 1      Serial 1 ", "DOS 3.30 EGA 256K Color  ", "Verify Off    Floppies 2 "}},
      {"VGA under DOS 3.3, speed 8 MHz, verify on",
       "[machine]\nvideo = vga\ndos = 3.3\nverify = on\nspeed-ticks = 25\n",
       true,
       false,
       {"PC/AT 80286 8Mhz         ", "BIOS No Date             ", "Memory 640K  Joy Stick 0 ",
        "Parallel 1      Serial 1 ", "DOS 3.30 VGA present     ", "Verify On     Floppies 2 "}},
      {"EGA 64K mono, mouse of 2 buttons",
       "[machine]\nega-mode = mono\nega-memory = 64\nmouse = 2\nbios-date = 11/08/82\n",
       false,
       true,
       {"PC/AT 80286              ", "BIOS 11/08/82  2 b Mouse ", "Memory 640K  Joy Stick 0 ",
        "Parallel 1      Serial 1 ", "DOS 3.30 EGA  64K   Mono ", "Verify Off    Floppies 2 "}},
      {"CGA colour, no mouse driver, F8h and a 386",
       "[machine]\nvideo = color\nmodel = F8\ncpu = 4\nequipment = 1000\nmemory = 256\n",
       false,
       true,
       {"Code 248 80386           ", "BIOS No Date    No Mouse ", "Memory 256K  Joy Stick 1 ",
        "Parallel 0      Serial 0 ", "DOS 3.30  Display Color  ", "Verify Off    Floppies 0 "}},
      {"monochrome adapter in mode 7, XT with one floppy, DOS 2.11",
       "[machine]\nvideo = mono\nmodel = FF\ncpu = 1\nequipment = 0C01\ndos = 2.11\n",
       false,
       false,
       {"PC or XT 8088            ", "BIOS No Date             ", "Memory 640K  Joy Stick 0 ",
        "Parallel 0      Serial 6 ", "DOS 2.11  Display   Mono ", "Verify Off    Floppies 1 "}},
  };
  for (const PanelCase& c : kCases) {
    SCOPED_TRACE(c.name);
    PanelRig rig(c.profile, c.speed, c.mouse);
    rig.draw();
    for (int i = 0; i < 6; ++i)
      EXPECT_EQ(rig.text(7 + i, 55, 25), c.rows[size_t(i)]) << "row " << 7 + i;
    EXPECT_EQ(rig.pc.machine.callCount("speedLoopTicks"), c.speed ? 1 : 0);
    EXPECT_EQ(rig.pc.machine.callCount("mouseReset"), c.mouse ? 1 : 0);
  }
}

TEST(SystemPanelFacts, ModelNamesAndProcessors) {
  struct Case {
    const char* model;
    int cpu;
    const char* line;
  };
  const Case kCases[] = {
      {"FF", 1, "PC or XT 8088"},  {"FE", 2, "XT or Port. 80186"}, {"FB", 3, "XT or Port. 80286"},
      {"FD", 1, "PCjr 8088"},      {"FC", 3, "PC/AT 80286"},       {"FA", 1, "PS/2 30 8088"},
      {"D9", 2, "Song PNG 80186"}, {"9A", 4, "Compaq I 80386"},    {"2D", 3, "Compaq I 80286"},
      {"00", 4, "Code 0 80386"},   {"F8", 4, "Code 248 80386"},
  };
  for (const Case& c : kCases) {
    PanelRig rig(std::string("[machine]\nmodel = ") + c.model + "\ncpu = " + std::to_string(c.cpu));
    rig.draw();
    const std::string line(c.line);
    EXPECT_EQ(rig.text(7, 55, 25), line + std::string(25 - line.size(), ' '));
  }
}

TEST(SystemPanelFacts, ProbesRunInTheirOrderAndOnlyWhenAsked) {
  struct Case {
    const char* profile;
    bool speed, mouse;
    std::vector<std::string> calls;
  };
  const Case kCases[] = {
      {"[machine]\nvideo = vga\n",
       true,
       true,
       {"dosVersion", "displayCombinationAnswer", "verifyFlag", "equipmentWord", "modelByte",
        "cpuClass", "speedLoopTicks 3", "memorySizeK", "equipmentWord", "romDateBytes",
        "mouseReset"}},
      {"[machine]\nvideo = ega\n",
       false,
       false,
       {"dosVersion", "displayCombinationAnswer", "egaInformation", "verifyFlag", "equipmentWord",
        "modelByte", "cpuClass", "memorySizeK", "equipmentWord", "romDateBytes"}},
      {"[machine]\nvideo = color\n",
       false,
       true,
       {"dosVersion", "displayCombinationAnswer", "egaInformation", "videoMode", "verifyFlag",
        "equipmentWord", "modelByte", "cpuClass", "memorySizeK", "equipmentWord", "romDateBytes",
        "mouseReset"}},
  };
  for (const Case& c : kCases) {
    PanelRig rig(c.profile, c.speed, c.mouse);
    rig.draw();
    EXPECT_EQ(rig.pc.machine.callLog(), c.calls) << c.profile;
  }
}

// A machine whose speed test looks at the screen while it runs.
class WatchedMachine : public sim::SimMachine {
 public:
  using SimMachine::SimMachine;
  uint16_t speedLoopTicks(int cpuClass) override {
    if (onSpeedTest) onSpeedTest();
    return SimMachine::speedLoopTicks(cpuClass);
  }
  std::function<void()> onSpeedTest;
};

TEST(SystemPanelFacts, TestingSpeedStandsWhileTheSpeedTestRuns) {
  PanelRig rig("", true);
  WatchedMachine machine;
  BiosProbes bios(machine);
  std::string duringTest, dosRowDuring, verifyRowDuring;
  machine.onSpeedTest = [&] {
    duringTest = rig.text(7, 55, 13);
    dosRowDuring = rig.text(11, 55, 25);
    verifyRowDuring = rig.text(12, 55, 25);
  };
  drawSystemPanel(rig.console, rig.pc.video, rig.dos, bios, rig.settings);
  EXPECT_EQ(duringTest, "Testing Speed");
  EXPECT_EQ(rig.text(7, 55, 16), "PC/AT 80286 8Mhz") << "the machine line covers it";
  // DOS, the display, the verify flag and the diskettes are on the screen before the test.
  EXPECT_EQ(dosRowDuring, "DOS 3.30 EGA 256K Color  ");
  EXPECT_EQ(verifyRowDuring, "Verify Off    Floppies 2 ");
  EXPECT_EQ(rig.text(11, 55, 25), dosRowDuring);
  EXPECT_EQ(rig.text(12, 55, 25), verifyRowDuring);
}

TEST(SystemPanelFacts, TheFactsAsData) {
  struct Case {
    const char* name;
    const char* profile;
    bool speed, mouse;
    SystemFacts facts;
  };
  using Display = SystemFacts::Display;
  const auto facts = [](auto fill) {
    SystemFacts f;
    fill(f);
    return f;
  };
  const Case kCases[] = {
      {"the default PC with both probes off: no speed, no mouse", "", false, false,
       facts([](SystemFacts& f) {
         f.modelByte = 0xFC, f.cpuClass = 3, f.memoryK = 640, f.parallelPorts = 1;
         f.serialPorts = 1, f.dosMajor = 3, f.dosMinor = 30, f.display = Display::kEgaColour;
         f.egaMemoryK = 256, f.diskettes = 2;
       })},
      {"an XT in mode 7 with a dated ROM, a mouse of 3 buttons and the speed measured",
       "[machine]\nvideo = mono\nmodel = FE\ncpu = 1\nequipment = 5241\nmemory = 256\n"
       "bios-date = 01/10/84\nmouse = 3\ndos = 2.11\nverify = on\nspeed-ticks = 45\n",
       true, true, facts([](SystemFacts& f) {
         f.modelByte = 0xFE, f.cpuClass = 1, f.processorMHz = 5, f.biosDate = "01/10/84";
         f.mouseButtons = 3, f.memoryK = 256, f.gamePort = 1, f.parallelPorts = 1;
         f.serialPorts = 1, f.dosMajor = 2, f.dosMinor = 11, f.display = Display::kMono;
         f.verify = true, f.diskettes = 2;
       })},
      {"a VGA, no mouse driver: 0 buttons, not none", "[machine]\nvideo = vga\nequipment = 0000\n",
       false, true, facts([](SystemFacts& f) {
         f.modelByte = 0xFC, f.cpuClass = 3, f.mouseButtons = 0, f.memoryK = 640;
         f.dosMajor = 3, f.dosMinor = 30, f.display = Display::kVga;
       })},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    PanelRig rig(c.profile, c.speed, c.mouse);
    const SystemFacts got =
        drawSystemPanel(rig.console, rig.pc.video, rig.dos, rig.bios, rig.settings);
    EXPECT_EQ(got, c.facts);
  }
}

// Each text made from the facts is what the screen shows in the text's place.
TEST(SystemPanelFacts, TheTextsAreTheScreens) {
  struct Place {
    int row, column, room;
  };
  const Place kPlaces[] = {{7, 55, 25},  {8, 55, 14},  {8, 69, 11}, {9, 55, 13},
                           {9, 68, 12},  {10, 55, 16}, {10, 71, 9}, {11, 55, 9},
                           {11, 64, 16}, {12, 55, 14}, {12, 69, 11}};
  const char* kProfiles[] = {
      "",
      "[machine]\nvideo = vga\ndos = 3.3\nverify = on\nspeed-ticks = 25\nmouse = 2\n",
      "[machine]\nega-mode = mono\nega-memory = 64\nmouse = 2\nbios-date = 11/08/82\n",
      "[machine]\nvideo = color\nmodel = F8\ncpu = 4\nequipment = 1000\nmemory = 256\n",
      "[machine]\nvideo = mono\nmodel = FF\ncpu = 1\nequipment = 0C01\ndos = 2.11\n",
  };
  for (const char* profile : kProfiles) {
    for (const bool probes : {false, true}) {
      PanelRig rig(profile, probes, probes);
      const std::vector<PanelText> texts = panelTexts(rig.drawAndKeep());
      ASSERT_EQ(texts.size(), std::size(kPlaces));
      for (size_t i = 0; i < texts.size(); ++i) {
        const Place& p = kPlaces[i];
        std::string shown = rig.text(p.row, p.column, p.room);
        shown.erase(0, std::min(shown.find_first_not_of(' '), shown.size()));
        shown.erase(shown.find_last_not_of(' ') + 1);
        EXPECT_EQ(texts[i].text, shown) << profile << ", " << texts[i].name;
      }
    }
  }
}

TEST(SystemPanelFacts, UnknownProbeSettingsAreOff) {
  // Only "Y" switches a probe on.
  for (const char* value : {"N", "y", "", "YES"}) {
    PanelRig rig("[machine]\nmouse = 2\n");
    rig.settings.speedProbe = value;
    rig.settings.mouseProbe = value;
    rig.draw();
    EXPECT_EQ(rig.pc.machine.callCount("speedLoopTicks"), 0) << value;
    EXPECT_EQ(rig.pc.machine.callCount("mouseReset"), 0) << value;
    EXPECT_EQ(rig.text(8, 69, 10), std::string(10, ' ')) << value;
  }
}

}  // namespace
}  // namespace spt
