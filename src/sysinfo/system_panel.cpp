// The "Miscellaneous" panel: the probes in their fixed order, each fact recorded and printed where
// it belongs as soon as it is known ("Testing Speed" stands while the speed test runs). The texts
// are made from the recorded facts, for the screen and for --json alike. Formats only.
#include "sysinfo/system_panel.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/number_format.h"
#include "platform/cp437.h"
#include "platform/screen_layout.h"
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

std::string modelName(int modelByte) {
  if (const auto name = modelNameOf(modelByte)) return std::string(*name);
  return "Code" + NUMBERTEXT(modelByte);
}

// Processor names by CpuClass 1..4; any other class shows none.
constexpr std::array<std::string_view, 4> kProcessorNames = {"8088", "80186", "80286", "80386"};

std::string processorName(int cpuClass) {
  return std::string(processorNameOf(cpuClass).value_or(""));
}

constexpr std::string_view kNoDate = "No Date ";
constexpr std::string_view kTestingSpeed = "Testing Speed";

// A number as PRINTITEMS writes a number item: its number text and a blank.
std::string numberItem(int n) {
  return NUMBERTEXT(n) + " ";
}

std::string colourOrMono(bool colour) {
  return colour ? "Color" : "  Mono";
}

// Each text as the panel writes it from its place on, from the facts alone.
std::string machineText(const SystemFacts& f) {
  std::string line = modelName(f.modelByte) + " " + processorName(f.cpuClass);
  if (f.processorMHz) line += TRIMRIGHT(NUMBERTEXT(*f.processorMHz)) + "Mhz";
  return line;
}
std::string biosText(const SystemFacts& f) {
  return "BIOS " + f.biosDate.value_or(std::string(kNoDate));
}
std::string mouseText(const SystemFacts& f) {
  if (!f.mouseButtons) return "";
  if (*f.mouseButtons == 0) return "  No Mouse";
  return numberItem(*f.mouseButtons) + "b" + " Mouse";
}
std::string memoryText(const SystemFacts& f) {
  return "Memory" + NUMBERTEXT(f.memoryK) + "K";
}
std::string joystickText(const SystemFacts& f) {
  return "Joy Stick" + numberItem(f.gamePort);
}
std::string parallelText(const SystemFacts& f) {
  return "Parallel" + numberItem(f.parallelPorts);
}
std::string serialText(const SystemFacts& f) {
  return "Serial" + numberItem(f.serialPorts);
}
std::string dosText(const SystemFacts& f) {
  return "DOS" + NUMBERTEXT(f.dosMajor) + "." + TRIMLEFT(NUMBERTEXT(f.dosMinor));
}
std::string displayText(const SystemFacts& f) {
  using Display = SystemFacts::Display;
  switch (f.display) {
    case Display::kVga:
      return "VGA present";
    case Display::kEgaColour:
    case Display::kEgaMono:
      return formatNumbers("EGA####K ", {int32_t(f.egaMemoryK)}) +
             colourOrMono(f.display == Display::kEgaColour);
    case Display::kColour:
    case Display::kMono:
      break;
  }
  return " Display " + colourOrMono(f.display == Display::kColour);
}
constexpr std::string_view kVerifyWord = "Verify ";
static_assert(layout::kPanelColumn + int(kVerifyWord.size()) == layout::kPanelVerifyFlagColumn);
std::string verifyText(const SystemFacts& f) {
  return std::string(kVerifyWord) + (f.verify ? "On" : "Off");
}
std::string floppiesText(const SystemFacts& f) {
  return "Floppies" + numberItem(f.diskettes);
}

// Where each text stands, and how many columns it has before the next text on its row (or the
// window's edge): what the screen shows of it.
struct Field {
  std::string_view name;
  int row, column, room;
  std::string (*text)(const SystemFacts&);
};
enum FieldIndex : size_t {
  kMachine,
  kBios,
  kMouse,
  kMemory,
  kJoystick,
  kParallel,
  kSerial,
  kDos,
  kDisplay,
  kVerify,
  kFloppies,
};
using namespace layout;
constexpr int kRightEdge = kPanelRight + 1;
constexpr std::array<Field, 11> kFields = {{
    {"machine", kPanelMachineRow, kPanelColumn, kRightEdge - kPanelColumn, machineText},
    {"bios", kPanelBiosRow, kPanelColumn, kPanelMouseColumn - kPanelColumn, biosText},
    {"mouse", kPanelBiosRow, kPanelMouseColumn, kRightEdge - kPanelMouseColumn, mouseText},
    {"memory", kPanelMemoryRow, kPanelColumn, kPanelJoystickColumn - kPanelColumn, memoryText},
    {"joystick", kPanelMemoryRow, kPanelJoystickColumn, kRightEdge - kPanelJoystickColumn,
     joystickText},
    {"parallel", kPanelPortsRow, kPanelColumn, kPanelSerialColumn - kPanelColumn, parallelText},
    {"serial", kPanelPortsRow, kPanelSerialColumn, kRightEdge - kPanelSerialColumn, serialText},
    {"dos", kPanelDosRow, kPanelColumn, kPanelDisplayColumn - kPanelColumn, dosText},
    {"display", kPanelDosRow, kPanelDisplayColumn, kRightEdge - kPanelDisplayColumn, displayText},
    {"verify", kPanelVerifyRow, kPanelColumn, kPanelFloppiesColumn - kPanelColumn, verifyText},
    {"floppies", kPanelVerifyRow, kPanelFloppiesColumn, kRightEdge - kPanelFloppiesColumn,
     floppiesText},
}};
static_assert(kFields[kFloppies].name == "floppies" && kFields[kDos].room == 9);

void writeAt(TextConsole& console, const Field& field, std::string_view text) {
  console.MOVECURSOR(field.row, field.column);
  console.PRINTITEMS({text});
}

void show(TextConsole& console, FieldIndex index, const SystemFacts& facts) {
  writeAt(console, kFields[index], kFields[index].text(facts));
}

// VGAPRESENT, then EGAINFO only without a VGA, then COLORMODE only without an EGA.
void probeDisplay(BiosProbes& bios, SystemFacts& facts) {
  using Display = SystemFacts::Display;
  if (bios.VGAPRESENT() == -1) {
    facts.display = Display::kVga;
    return;
  }
  int16_t kind = 0;
  int16_t memoryK = 0;
  bios.EGAINFO(kind, memoryK);
  if (kind != 0) {
    facts.display = kind == 1 ? Display::kEgaColour : Display::kEgaMono;
    facts.egaMemoryK = memoryK;
    return;
  }
  facts.display = bios.COLORMODE() != 0 ? Display::kColour : Display::kMono;
}

}  // namespace

std::optional<std::string_view> modelNameOf(int modelByte) {
  for (const ModelName& model : kModelNames) {
    if (model.modelByte == modelByte) return model.name;
  }
  return std::nullopt;
}

std::optional<std::string_view> processorNameOf(int cpuClass) {
  if (cpuClass < 1 || cpuClass > int(kProcessorNames.size())) return std::nullopt;
  return kProcessorNames[size_t(cpuClass - 1)];
}

SystemFacts drawSystemPanel(TextConsole& console, VideoMemory& video, DosServices& dos,
                            BiosProbes& bios, const Settings& settings) {
  WindowSpec panel{layout::kPanelTop,
                   layout::kPanelLeft,
                   layout::kPanelBottom,
                   layout::kPanelRight,
                   static_cast<BorderStyle>(settings.borderStyle),
                   settings.windowColor,
                   settings.backgroundColor,
                   settings.headingColor,
                   " Miscellaneous "};
  WINDOW2(console, video, panel);

  SystemFacts facts;
  int16_t major = 0;
  int16_t minor = 0;
  dos.DOSVERSION(major, minor);
  facts.dosMajor = major;
  facts.dosMinor = minor;
  show(console, kDos, facts);
  probeDisplay(bios, facts);
  show(console, kDisplay, facts);
  facts.verify = dos.GETVERIFY() != 0;
  show(console, kVerify, facts);
  facts.diskettes = bios.FLOPPIES();
  show(console, kFloppies, facts);

  facts.modelByte = bios.MODELBYTE();
  facts.cpuClass = bios.CPUTYPE();
  if (settings.speedProbe == "Y") {
    writeAt(console, kFields[kMachine], kTestingSpeed);
    facts.processorMHz = bios.CPUSPEED(int16_t(facts.cpuClass));
  }

  int16_t memoryK = 0;
  int16_t parallel = 0;
  int16_t serial = 0;
  int16_t gamePort = 0;
  bios.EQUIPMENT(memoryK, parallel, serial, gamePort);
  facts.memoryK = memoryK;
  facts.parallelPorts = parallel;
  facts.serialPorts = serial;
  facts.gamePort = gamePort;
  std::string date(kNoDate.size(), ' ');
  bios.BIOSDATE(date);
  if (date != kNoDate) facts.biosDate = date;

  // The machine line covers "Testing Speed": with the speed it is never shorter.
  show(console, kMachine, facts);
  show(console, kBios, facts);
  if (settings.mouseProbe == "Y") {
    facts.mouseButtons = bios.MOUSERESET();
    show(console, kMouse, facts);
  }
  show(console, kMemory, facts);
  show(console, kJoystick, facts);
  show(console, kParallel, facts);
  show(console, kSerial, facts);
  return facts;
}

std::vector<PanelText> panelTexts(const SystemFacts& facts) {
  std::vector<PanelText> out;
  out.reserve(kFields.size());
  for (const Field& field : kFields) {
    const std::string shown = TRIMRIGHT(TRIMLEFT(field.text(facts).substr(0, size_t(field.room))));
    out.push_back({field.name, cp437::toUtf8(shown)});
  }
  return out;
}

}  // namespace spt
