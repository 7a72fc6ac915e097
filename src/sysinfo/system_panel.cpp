// The "Miscellaneous" panel: the probes in their fixed order, each fact printed where it belongs
// as soon as it is known ("Testing Speed" stands while the speed test runs). Formats only.
#include "sysinfo/system_panel.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/number_format.h"
#include "screen/window.h"

namespace spt {
namespace {

// Machine names by ROM model byte; any other byte shows "Code" and its number.
struct ModelName {
  uint8_t modelByte;
  std::string_view name;
};
constexpr std::array<ModelName, 9> kModelNames = {{
    {0xFF, "PC or XT"},
    {0xFE, "XT or Port."},
    {0xFB, "XT or Port."},
    {0xFD, "PCjr"},
    {0xFC, "PC/AT"},
    {0xFA, "PS/2 30"},
    {0xD9, "Song PNG"},
    {0x9A, "Compaq I"},
    {0x2D, "Compaq I"},
}};
static_assert(kModelNames[4].modelByte == 0xFC && kModelNames[4].name == "PC/AT");

std::string modelName(int16_t modelByte) {
  for (const ModelName& model : kModelNames) {
    if (model.modelByte == modelByte) return std::string(model.name);
  }
  return "Code" + NUMBERTEXT(modelByte);
}

// Processor names by CpuClass 1..4; any other class shows none.
constexpr std::array<std::string_view, 4> kProcessorNames = {"8088", "80186", "80286", "80386"};

std::string processorName(int16_t cpuClass) {
  if (cpuClass < 1 || cpuClass > int16_t(kProcessorNames.size())) return {};
  return std::string(kProcessorNames[size_t(cpuClass - 1)]);
}

// The rows and columns of the panel's facts.
constexpr int kMachineRow = 7;
constexpr int kBiosRow = 8;
constexpr int kMemoryRow = 9;
constexpr int kPortsRow = 10;
constexpr int kDosRow = 11;
constexpr int kVerifyRow = 12;
constexpr int kFirstColumn = 55;

}  // namespace

void drawSystemPanel(TextConsole& console, VideoMemory& video, DosServices& dos, BiosProbes& bios,
                     const Settings& settings) {
  WindowSpec panel{7,
                   54,
                   12,
                   79,
                   static_cast<BorderStyle>(settings.borderStyle),
                   settings.windowColor,
                   settings.backgroundColor,
                   settings.headingColor,
                   " Miscellaneous "};
  WINDOW2(console, video, panel);

  int16_t major = 0;
  int16_t minor = 0;
  dos.DOSVERSION(major, minor);
  console.MOVECURSOR(kDosRow, kFirstColumn);
  console.PRINTITEMS({{"DOS", Separator::kSemicolon},
                      {NUMBERTEXT(major) + ".", Separator::kSemicolon},
                      {TRIMLEFT(NUMBERTEXT(minor)), Separator::kSemicolon}});

  console.MOVECURSOR(kDosRow, 64);
  if (bios.VGAPRESENT() == -1) {
    console.PRINTITEMS({"VGA present"});
  } else {
    int16_t kind = 0;
    int16_t memoryK = 0;
    bios.EGAINFO(kind, memoryK);
    if (kind != 0) {
      PRINTFORMAT(console, "EGA####K ", {int32_t(memoryK)}, true);
      console.PRINTITEMS({{kind == 1 ? "Color" : "  Mono", Separator::kSemicolon}});
    } else {
      const int16_t color = bios.COLORMODE();
      console.PRINTITEMS({{" Display ", Separator::kSemicolon}, {color != 0 ? "Color" : "  Mono"}});
    }
  }

  const int16_t verify = dos.GETVERIFY();
  console.MOVECURSOR(kVerifyRow, kFirstColumn);
  console.PRINTITEMS({"Verify "});
  console.MOVECURSOR(kVerifyRow, 62);
  console.PRINTITEMS({verify != 0 ? "On" : "Off"});

  const int16_t floppies = bios.FLOPPIES();
  console.MOVECURSOR(kVerifyRow, 69);
  console.PRINTITEMS({{"Floppies", Separator::kSemicolon}, {int32_t(floppies)}});

  const int16_t modelByte = bios.MODELBYTE();
  const std::string model = modelName(modelByte);
  const int16_t cpuClass = bios.CPUTYPE();
  const std::string processor = processorName(cpuClass);
  std::string machineLine = model + " " + processor;

  if (settings.speedProbe == "Y") {
    console.MOVECURSOR(kMachineRow, kFirstColumn);
    console.PRINTITEMS({"Testing Speed"});
    const int16_t mhz = bios.CPUSPEED(cpuClass);
    machineLine += TRIMRIGHT(NUMBERTEXT(mhz)) + "Mhz";
  }

  int16_t memoryK = 0;
  int16_t parallel = 0;
  int16_t serial = 0;
  int16_t gamePort = 0;
  bios.EQUIPMENT(memoryK, parallel, serial, gamePort);
  std::string date(8, ' ');
  bios.BIOSDATE(date);

  console.MOVECURSOR(kMachineRow, kFirstColumn);
  console.PRINTITEMS({std::string_view(machineLine)});
  console.MOVECURSOR(kBiosRow, kFirstColumn);
  console.PRINTITEMS({{"BIOS ", Separator::kSemicolon}, {date}});

  if (settings.mouseProbe == "Y") {
    const int16_t buttons = bios.MOUSERESET();
    console.MOVECURSOR(kBiosRow, 69);
    if (buttons == 0) {
      console.PRINTITEMS({{"  No", Separator::kSemicolon}});
    } else {
      console.PRINTITEMS({{int32_t(buttons), Separator::kSemicolon}, {"b", Separator::kSemicolon}});
    }
    console.PRINTITEMS({" Mouse"});
  }

  console.MOVECURSOR(kMemoryRow, kFirstColumn);
  console.PRINTITEMS(
      {{"Memory", Separator::kSemicolon}, {NUMBERTEXT(memoryK), Separator::kSemicolon}, {"K"}});
  console.MOVECURSOR(kMemoryRow, 68);
  console.PRINTITEMS({{"Joy Stick", Separator::kSemicolon}, {int32_t(gamePort)}});
  console.MOVECURSOR(kPortsRow, kFirstColumn);
  console.PRINTITEMS({{"Parallel", Separator::kSemicolon}, {int32_t(parallel)}});
  console.MOVECURSOR(kPortsRow, 71);
  console.PRINTITEMS({{"Serial", Separator::kSemicolon}, {int32_t(serial)}});
}

}  // namespace spt
