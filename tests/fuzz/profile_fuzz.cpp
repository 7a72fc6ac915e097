// Fuzzes the simulated PC's profile parser over any bytes: a profile or one message, never a
// crash. A message names the file and holds printable ASCII only; a profile keeps every value in
// its range, and the DOS services and BIOS probes answer from it without a fault.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "platform/bios_probes.h"
#include "platform/dos_services.h"
#include "platform/run_time_error.h"
#include "platform/sim/profile.h"
#include "platform/sim/sim_machine.h"
#include "support/doubles/test_doubles.h"

namespace spt {
namespace {

constexpr std::string_view kFileName = "fuzz.pc";

bool printable(std::string_view text) {
  for (char c : text) {
    if (uint8_t(c) < 0x20 || uint8_t(c) >= 0x7F) return false;
  }
  return true;
}

bool noControlCodes(std::string_view text) {
  for (char c : text) {
    if (uint8_t(c) < 0x20 || uint8_t(c) == 0x7F) return false;
  }
  return true;
}

void checkProfile(const sim::Profile& p) {
  fuzz::require(p.cpuClass >= 1 && p.cpuClass <= 4, "cpu class");
  fuzz::require(p.drive(p.currentDrive) != nullptr, "the current drive has no drive");
  fuzz::require(p.videoMode == 3 || p.videoMode == 7, "video mode");
  fuzz::require(p.date.year >= 1980 && p.date.year <= 2099 && p.date.month >= 1 &&
                    p.date.month <= 12 && p.date.day >= 1 && p.date.day <= 31 &&
                    p.date.weekday >= 0 && p.date.weekday <= 6,
                "date");
  fuzz::require(p.startTick < kTicksPerDay, "start tick");
  for (int n = 1; n <= 26; ++n) {
    const sim::SimDrive* d = p.drive(n);
    if (d == nullptr) continue;
    fuzz::require(d->space.availableClusters <= d->space.totalClusters, "more free than total");
    fuzz::require(d->space.bytesPerSector >= 1 && d->space.bytesPerSector <= 0xFFFF &&
                      d->space.sectorsPerCluster >= 1 && d->space.sectorsPerCluster <= 0xFFFF,
                  "sector or cluster size");
    fuzz::require(d->error >= 0 && d->error <= 255, "drive error");
    if (d->label) {
      fuzz::require(!d->label->empty() && d->label->size() <= 12 && noControlCodes(*d->label),
                    "label", *d->label);
    }
    const std::string& dir = d->directory;
    fuzz::require(dir.size() <= 63 && noControlCodes(dir) && !dir.starts_with('\\') &&
                      !dir.ends_with('\\') && dir.find('/') == std::string::npos,
                  "directory", dir);
  }
}

// Everything the program asks of the simulated PC; a drive's own DOS error is a fair answer.
void askEverything(const sim::Profile& profile) {
  sim::SimMachine machine(profile);
  sim::ManualTicks ticks(machine.startTick());
  sim::MemoryFiles files;
  DosServices dos(machine, ticks, files);
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const std::string drive(1, letter);
    try {
      dos.DISKFREE(drive);
      std::string label(11, ' ');
      int16_t count = 0;
      int16_t error = 0;
      dos.GETLABEL(drive, label, count, error);
      fuzz::require(count >= 0 && size_t(count) <= label.size(), "label count");
      std::string path(64, ' ');
      int16_t length = 0;
      int16_t flag = 0;
      dos.GETDIR(drive, path, length, flag);
      fuzz::require(length >= 0 && size_t(length) <= path.size(), "directory length");
    } catch (const RunTimeError&) {
    }
  }
  int16_t major = 0;
  int16_t minor = 0;
  dos.DOSVERSION(major, minor);
  std::string current = "@:";
  dos.GETDRIVE(current);
  fuzz::require(current[0] >= 'A' && current[0] <= 'Z', "current drive letter");
  fuzz::require(dos.WEEKDAY() >= 1 && dos.WEEKDAY() <= 7, "weekday");
  fuzz::require(dos.DATETEXT().size() == 10, "date text", dos.DATETEXT());

  BiosProbes bios(machine);
  const int16_t cpu = bios.CPUTYPE();
  const int16_t speed = bios.CPUSPEED(cpu);
  fuzz::require(speed >= 0 && speed <= 255, "speed");
  int16_t memory = 0;
  int16_t parallel = 0;
  int16_t serial = 0;
  int16_t game = 0;
  bios.EQUIPMENT(memory, parallel, serial, game);
  bios.FLOPPIES();
  bios.COLORMODE();
  int16_t kind = 0;
  int16_t egaMemory = 0;
  bios.EGAINFO(kind, egaMemory);
  bios.VGAPRESENT();
  bios.MOUSERESET();
  std::string date(8, ' ');
  bios.BIOSDATE(date);
  bios.MODELBYTE();
}

}  // namespace
}  // namespace spt

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace spt;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const sim::ParsedProfile parsed = sim::parseProfile(text, kFileName);
  if (!parsed) {
    fuzz::require(parsed.error.starts_with(std::string(kFileName) + ":"),
                  "the message does not name the file", parsed.error);
    fuzz::require(printable(parsed.error), "a message with bytes that are not printable",
                  parsed.error);
    return 0;
  }
  fuzz::require(parsed.error.empty(), "a profile with a message");
  checkProfile(*parsed.profile);
  askEverything(*parsed.profile);
  return 0;
}
