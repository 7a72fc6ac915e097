// Host facts from kernel-made files. Only /sys, /proc and /dev are read; those never hang, so
// these run in the program's own process. Plain system calls, no streams or std::filesystem:
// their locale and path machinery cost a run more time and memory than the facts themselves.
#include "platform/host/machine/probes.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <optional>
#include <vector>

#include "platform/devices.h"
#include "platform/host/shared/small_file.h"
#include "platform/text.h"

namespace spt::host {
namespace {

constexpr int kMaxDiskettes = 4;
constexpr int kMaxSerial = 7;
constexpr int kMaxParallel = 3;
constexpr uint16_t kConventionalK = 640;
constexpr uint32_t kSpeedPasses = 65'536;

// Input event codes (linux/input-event-codes.h): the mouse buttons and the pointer axes.
constexpr int kBtnLeft = 0x110;
constexpr int kBtnTask = 0x117;
constexpr int kRelX = 0x00, kRelY = 0x01;
constexpr int kAbsX = 0x00, kAbsY = 0x01;

// Where the speed loop leaves its result, so that the loop is not dropped as useless.
volatile uint32_t speedSink;

bool isSpace(char c) {
  return std::isspace(uint8_t(c)) != 0;
}

// How much of /proc/cpuinfo is read at most: the first processor's entry (about 1.5 KB) and room
// to spare.
constexpr size_t kCpuinfoStart = 8192;
// The kernel makes each processor's entry as it is read, a few tens of microseconds each: read a
// piece at a time, and stop at the first entry's clock or its end.
constexpr size_t kCpuinfoPiece = 512;

// What isSpace takes for white space.
constexpr std::string_view kSpaces = " \t\n\v\f\r";

std::string_view trim(std::string_view s) {
  return trimmed(s, kSpaces);
}

// The blank-separated words of text, in order.
std::vector<std::string_view> words(std::string_view text) {
  std::vector<std::string_view> out;
  for (;;) {
    while (!text.empty() && isSpace(text.front()))
      text.remove_prefix(1);
    if (text.empty()) return out;
    size_t end = 0;
    while (end < text.size() && !isSpace(text[end]))
      ++end;
    out.push_back(text.substr(0, end));
    text.remove_prefix(end);
  }
}

std::optional<uint64_t> number(std::string_view text, int base = 10) {
  text = trim(text);
  if (base == 16 && (text.starts_with("0x") || text.starts_with("0X"))) text.remove_prefix(2);
  uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

bool exists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

bool isDirectory(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Whether an entry's name is prefix followed by a digit.
bool isNumbered(std::string_view name, std::string_view prefix) {
  return name.size() > prefix.size() && name.starts_with(prefix) &&
         std::isdigit(uint8_t(name[prefix.size()]));
}

// Paths of the entries of dir whose names start with prefix followed by a digit.
std::vector<std::string> numbered(const std::string& dir, std::string_view prefix) {
  std::vector<std::string> out;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return out;
  while (const dirent* entry = readdir(d)) {
    if (isNumbered(entry->d_name, prefix)) out.push_back(dir + "/" + entry->d_name);
  }
  closedir(d);
  return out;
}

// One bitmap line of /proc/bus/input/devices ("B: KEY=70000 0 0 0 0"): hexadecimal words, the
// most significant first.
struct Bitmap {
  std::vector<uint64_t> words;  // least significant first
  int wordBits = 64;
  bool test(int bit) const {
    const size_t word = size_t(bit / wordBits);
    return word < words.size() && ((words[word] >> (bit % wordBits)) & 1) != 0;
  }
};

Bitmap parseBitmap(std::string_view text, int wordBits) {
  Bitmap map;
  map.wordBits = wordBits;
  for (std::string_view word : words(text))
    map.words.push_back(number(word, 16).value_or(0));
  std::reverse(map.words.begin(), map.words.end());
  return map;
}

struct InputDevice {
  Bitmap keys, rel, abs;
  bool mouseHandler = false;
  bool isMouse() const {
    if (!keys.test(kBtnLeft)) return false;
    return mouseHandler || (rel.test(kRelX) && rel.test(kRelY)) ||
           (abs.test(kAbsX) && abs.test(kAbsY));
  }
  int buttons() const {
    int n = 0;
    for (int b = kBtnLeft; b <= kBtnTask; ++b)
      n += keys.test(b) ? 1 : 0;
    return n;
  }
};

}  // namespace

int HostFacts::disketteDrives() const {
  return std::min<int>(int(numbered(path("/sys/block"), "fd").size()), kMaxDiskettes);
}

int HostFacts::serialPorts() const {
  int ports = 0;
  for (const std::string& tty : numbered(path("/sys/class/tty"), "ttyS")) {
    // The 8250 driver makes ttyS0-ttyS3 (or more) whether or not a UART answers; type 0 is
    // "unknown", no UART.
    if (auto type = readSmallFile(tty + "/type")) {
      ports += number(*type).value_or(0) != 0 ? 1 : 0;
    } else {
      ports += exists(tty + "/device") ? 1 : 0;
    }
  }
  return std::min(ports, kMaxSerial);
}

int HostFacts::parallelPorts() const {
  size_t ports = 0;
  if (isDirectory(path("/sys/class/parport"))) {
    ports = numbered(path("/sys/class/parport"), "parport").size();
  } else {
    // One pass over /dev, which is long: parport* counts, else lp*.
    size_t parport = 0, lp = 0;
    if (DIR* d = opendir(path("/dev").c_str())) {
      while (const dirent* entry = readdir(d)) {
        parport += isNumbered(entry->d_name, "parport") ? 1 : 0;
        lp += isNumbered(entry->d_name, "lp") ? 1 : 0;
      }
      closedir(d);
    }
    ports = parport != 0 ? parport : lp;
  }
  return std::min<int>(int(ports), kMaxParallel);
}

bool HostFacts::gamePort() const {
  return !numbered(path("/dev/input"), "js").empty();
}

uint16_t HostFacts::conventionalMemoryK() const {
  // The RAM at address 0: its size in K, nullopt when the region is another one.
  const auto ramAtZero = [&](const std::string& region) -> std::optional<uint16_t> {
    const auto start = readSmallFile(region + "/start");
    if (!start || number(*start, 16) != 0u) return std::nullopt;
    const auto type = readSmallFile(region + "/type");
    if (!type || trim(*type) != "System RAM") return std::nullopt;
    const auto end = readSmallFile(region + "/end");
    const auto last = end ? number(*end, 16) : std::nullopt;
    if (!last) return std::nullopt;
    return uint16_t(std::min<uint64_t>((*last + 1) / 1024, kConventionalK));
  };
  // The firmware lists its map by address, so the first region is nearly always the one; each
  // file read in /sys costs more than the whole check.
  const std::string memmap = path("/sys/firmware/memmap");
  if (const auto k = ramAtZero(memmap + "/0")) return *k;
  for (const std::string& region : numbered(memmap, "")) {
    if (const auto k = ramAtZero(region)) return *k;
  }
  return kConventionalK;
}

int HostFacts::mouseButtons() const {
  const auto text = readSmallFile(path("/proc/bus/input/devices"));
  return text ? mouseButtonsFromInputDevices(*text) : 0;
}

std::array<uint8_t, 8> HostFacts::romDate() const {
  const auto text = readSmallFile(path("/sys/class/dmi/id/bios_date"));
  return romDateFromDmi(text ? std::string_view(*text) : std::string_view());
}

std::optional<int> HostFacts::processorClockMHz() const {
  if (const auto text =
          readSmallFile(path("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq")))
    if (const auto mhz = clockMHzFromCpufreq(*text)) return mhz;
  // The first processor's entry is enough: on a large machine the whole file is long and slow to
  // make.
  if (const auto text =
          readSmallFile(path("/proc/cpuinfo"), kCpuinfoStart, {"cpu MHz", kCpuinfoPiece}))
    return clockMHzFromCpuinfo(*text);
  return std::nullopt;
}

std::optional<int> clockMHzFromCpufreq(std::string_view text) {
  const auto kHz = number(text);
  if (!kHz || *kHz == 0 || *kHz > uint64_t(INT32_MAX)) return std::nullopt;
  return int((*kHz + 500) / 1000);
}

std::optional<int> clockMHzFromCpuinfo(std::string_view text) {
  while (!text.empty()) {
    const size_t end = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos || trim(line.substr(0, colon)) != "cpu MHz") continue;
    const std::string_view value = trim(line.substr(colon + 1));
    double mhz = 0;
    const auto [last, ec] = std::from_chars(value.data(), value.data() + value.size(), mhz);
    if (ec != std::errc() || last != value.data() + value.size() || !(mhz >= 0.5 && mhz < 1e9))
      return std::nullopt;
    return int(std::lround(mhz));
  }
  return std::nullopt;
}

std::array<uint8_t, 8> romDateFromDmi(std::string_view text) {
  std::array<uint8_t, 8> rom{};
  text = trim(text);
  const auto digits = [&](size_t from, size_t count) {
    return std::all_of(text.begin() + long(from), text.begin() + long(from + count),
                       [](char c) { return std::isdigit(uint8_t(c)); });
  };
  const bool shape = (text.size() == 10 || text.size() == 8) && text[2] == '/' && text[5] == '/' &&
                     digits(0, 2) && digits(3, 2) && digits(6, text.size() - 6);
  if (!shape) return rom;
  const std::string_view year = text.substr(text.size() - 2);
  const std::string date = std::string(text.substr(0, 6)) + std::string(year);
  std::copy(date.begin(), date.end(), rom.begin());
  return rom;
}

int mouseButtonsFromInputDevices(std::string_view devices, int wordBits) {
  InputDevice device;
  bool any = false;
  auto finish = [&]() -> int {
    const int buttons = any && device.isMouse() ? device.buttons() : 0;
    device = InputDevice{};
    any = false;
    return buttons;
  };
  while (!devices.empty()) {
    const size_t end = std::min(devices.find('\n'), devices.size());
    const std::string_view l = trim(devices.substr(0, end));
    devices.remove_prefix(std::min(end + 1, devices.size()));
    if (l.empty()) {
      if (const int b = finish(); b > 0) return b;
      continue;
    }
    any = true;
    if (l.starts_with("H: Handlers=")) {
      for (std::string_view h : words(l.substr(12)))
        device.mouseHandler = device.mouseHandler || h.starts_with("mouse");
    } else if (l.starts_with("B: KEY=")) {
      device.keys = parseBitmap(l.substr(7), wordBits);
    } else if (l.starts_with("B: REL=")) {
      device.rel = parseBitmap(l.substr(7), wordBits);
    } else if (l.starts_with("B: ABS=")) {
      device.abs = parseBitmap(l.substr(7), wordBits);
    }
  }
  return finish();
}

std::chrono::nanoseconds timeSpeedWorkload(int stepsPerPass) {
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  // AX starts from the clock so that nothing about it is known when this is compiled.
  uint32_t ax = uint32_t(start.time_since_epoch().count()) & 0xFFFF;
  for (uint32_t pass = 0; pass < kSpeedPasses; ++pass) {
    for (int step = 0; step < stepsPerPass; ++step) {
      const uint32_t al = ax & 0xFF;
      ax = ((al / 10) << 8) | (al % 10);  // AAM 0Ah: AH = AL div 10, AL = AL mod 10
#if defined(__GNUC__)
      asm volatile("" : "+r"(ax));  // each step is done, in order, however clever the compiler
#endif
    }
  }
  const auto end = Clock::now();
  speedSink = ax;
  return std::chrono::duration_cast<std::chrono::nanoseconds>(end - start);
}

uint16_t ticksFromDuration(std::chrono::nanoseconds duration) {
  const int64_t tick = kTickLength.count();
  const int64_t ticks = (duration.count() + tick / 2) / tick;
  return uint16_t(std::clamp<int64_t>(ticks, 1, 0xFFFF));
}

}  // namespace spt::host
