// The profile file's parser: "key = value" lines in [machine] and [drive X] sections, turned into
// the raw answers of the simulated PC. Takes any bytes; stops at the first fault with one message.
#include "platform/sim/profile.h"

#include <charconv>
#include <chrono>
#include <limits>

#include "platform/cp437.h"
#include "platform/devices.h"
#include "platform/drive_letters.h"
#include "platform/run_time_error.h"
#include "platform/text.h"

namespace spt::sim {
namespace {

// The keys of [machine], in the order of the documentation.
constexpr std::array<std::string_view, 15> kMachineKeys = {
    "model",      "bios-date", "cpu", "speed-ticks", "memory", "equipment", "video", "ega-mode",
    "ega-memory", "mouse",     "dos", "verify",      "date",   "time",      "drive"};
enum MachineKey : size_t {
  kModel,
  kBiosDate,
  kCpu,
  kSpeedTicks,
  kMemory,
  kEquipment,
  kVideo,
  kEgaMode,
  kEgaMemory,
  kMouse,
  kDos,
  kVerify,
  kDate,
  kTime,
  kDrive
};

// The keys of a [drive X] section.
constexpr std::array<std::string_view, 7> kDriveKeys = {"label",   "available", "total", "sector",
                                                        "cluster", "dir",       "state"};
enum DriveKey : size_t { kLabel, kAvailable, kTotal, kSector, kCluster, kDir, kState };
static_assert(kMachineKeys[kDrive] == "drive" && kMachineKeys.size() == kDrive + 1);
static_assert(kDriveKeys[kState] == "state" && kDriveKeys.size() == kState + 1);

constexpr size_t kQuoteLength = 40;         // characters of a faulty text a message repeats
constexpr size_t kLabelLength = 11;         // a volume label
constexpr size_t kDirectoryLength = 63;     // function 47h's answer without its zero byte
constexpr uint8_t kSupportedAnswer = 0x1A;  // AL of a BIOS that knows function 1Ah
constexpr uint8_t kNoEgaAnswer = 0x10;      // BL left as given without an EGA
constexpr uint64_t kMostMemoryK = 640;      // conventional memory, all interrupt 12h counts
constexpr uint64_t kMostMouseButtons = 3;   // a mouse driver of the day knew no more

constexpr std::string_view kBlanks = " \t\r\v\f";

bool isBlank(char c) {
  return kBlanks.find(c) != std::string_view::npos;
}

std::string_view trim(std::string_view s) {
  return trimmed(s, kBlanks);
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    c = cp437::asciiLower(c);
  return out;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (cp437::asciiLower(a[i]) != b[i]) return false;
  }
  return true;
}

// A faulty text for a message: printable ASCII as it is but a backslash as \\, other bytes as
// \xNN (so the message cannot drive the terminal), cut after kQuoteLength characters.
std::string quoted(std::string_view s) {
  std::string out = "'";
  for (size_t i = 0; i < s.size() && i < kQuoteLength; ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c == '\\') {
      out += "\\\\";  // so that a quoted \x41 reads back as typed, not as A
    } else if (c >= 0x20 && c < 0x7F) {
      out += char(c);
    } else {
      out += "\\x";
      appendHex(out, c);
    }
  }
  if (s.size() > kQuoteLength) out += "...";
  return out + "'";
}

// A whole decimal or hexadecimal number within max; nullopt for anything else.
std::optional<uint64_t> number(std::string_view s, uint64_t max, int base = 10) {
  if (base == 16) {
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
      s.remove_prefix(2);
    } else if (s.size() > 1 && (s.back() == 'h' || s.back() == 'H')) {
      s.remove_suffix(1);
    }
  }
  uint64_t value = 0;
  const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value, base);
  if (s.empty() || error != std::errc() || end != s.data() + s.size() || value > max)
    return std::nullopt;
  return value;
}

// A drive letter, with or without its ":": 1 = A:.
std::optional<int> driveOfName(std::string_view s) {
  if (s.size() == 2 && s[1] == ':') s.remove_suffix(1);
  if (s.size() != 1) return std::nullopt;
  if (const int drive = driveOfLetter(s[0]); drive != 0) return drive;
  return std::nullopt;
}

// Text for the PC: UTF-8 becomes code page 437; control characters are refused.
std::optional<std::string> pcText(std::string_view s) {
  std::string codes = cp437::fromUtf8(s);
  for (char c : codes) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return std::nullopt;
  }
  return codes;
}

// Splits "a<sep>b<sep>c" into exactly three whole decimal fields of 1 to maxDigits digits.
std::optional<std::array<int, 3>> threeFields(std::string_view s, char separator,
                                              std::array<size_t, 3> maxDigits) {
  std::array<int, 3> fields{};
  for (size_t i = 0; i < 3; ++i) {
    const size_t end = i < 2 ? s.find(separator) : s.size();
    if (end == std::string_view::npos || end == 0 || end > maxDigits[i]) return std::nullopt;
    const std::optional<uint64_t> value = number(s.substr(0, end), 9999);
    if (!value) return std::nullopt;
    fields[i] = int(*value);
    s.remove_prefix(i < 2 ? end + 1 : end);
  }
  return fields;
}

class Parser {
 public:
  explicit Parser(std::string_view fileName) : fileName_(fileName) {}

  ParsedProfile run(std::string_view text) {
    size_t pos = 0;
    while (pos < text.size() && error_.empty()) {
      size_t end = text.find('\n', pos);
      if (end == std::string_view::npos) end = text.size();
      ++line_;
      readLine(text.substr(pos, end - pos));
      pos = end + 1;
    }
    if (error_.empty()) finish();
    if (!error_.empty()) return {std::nullopt, error_};
    return {profile_, {}};
  }

 private:
  enum class Section { kNone, kMachine, kDrive };

  void fail(size_t line, const std::string& message) {
    if (error_.empty())
      error_ = escapeControls(fileName_) + ":" + std::to_string(line) + ": " + message;
  }
  void fail(const std::string& message) { fail(line_, message); }

  void readLine(std::string_view line) {
    line = trim(line);
    if (line.empty() || line[0] == '#' || line[0] == ';') return;
    line = trim(line.substr(0, line.find('#')));
    if (line[0] == '[') return readSection(line);
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos)
      return fail("expected 'key = value' or a [section], not " + quoted(line));
    const std::string_view keyText = trim(line.substr(0, equals));
    const std::string_view value = trim(line.substr(equals + 1));
    if (keyText.empty()) return fail("a key is missing before '='");
    if (section_ == Section::kNone)
      return fail("key " + quoted(keyText) + " comes before any section ([machine] or [drive X])");
    const std::string key = lower(keyText);
    if (section_ == Section::kMachine) {
      const size_t index = find(kMachineKeys, key);
      if (index == kMachineKeys.size())
        return fail("unknown key " + quoted(keyText) + " in [machine]");
      if (!firstUse(machineKeyLines_[index], key)) return;
      if (value.empty()) return fail("the value of " + key + " is missing");
      machineKey(MachineKey(index), value);
    } else {
      const size_t index = find(kDriveKeys, key);
      if (index == kDriveKeys.size())
        return fail("unknown key " + quoted(keyText) + " in [drive " + driveName() + "]");
      if (!firstUse(driveKeyLines_[size_t(drive_ - 1)][index], key)) return;
      if (value.empty()) return fail("the value of " + key + " is missing");
      driveKey(DriveKey(index), value);
    }
  }

  template <size_t N>
  static size_t find(const std::array<std::string_view, N>& keys, std::string_view key) {
    for (size_t i = 0; i < N; ++i) {
      if (keys[i] == key) return i;
    }
    return N;
  }

  bool firstUse(size_t& seenAt, const std::string& key) {
    if (seenAt != 0) {
      fail(key + " is given twice (first on line " + std::to_string(seenAt) + ")");
      return false;
    }
    seenAt = line_;
    return true;
  }

  std::string driveName() const { return std::string(1, driveLetter(drive_)); }

  void readSection(std::string_view line) {
    if (line.back() != ']') return fail("a section name must end with ']': " + quoted(line));
    const std::string_view name = trim(line.substr(1, line.size() - 2));
    if (equalsIgnoringCase(name, "machine")) {
      if (machineLine_ != 0)
        return fail("[machine] appears twice (first on line " + std::to_string(machineLine_) + ")");
      machineLine_ = line_;
      section_ = Section::kMachine;
      return;
    }
    if (name.size() < 5 || !equalsIgnoringCase(name.substr(0, 5), "drive") ||
        (name.size() > 5 && !isBlank(name[5])))
      return fail("unknown section " + quoted(line) + " (expected [machine] or [drive X])");
    const std::optional<int> letter = driveOfName(trim(name.substr(5)));
    if (!letter) return fail("a drive section needs one letter A to Z: " + quoted(line));
    drive_ = *letter;
    size_t& seenAt = driveLines_[size_t(drive_ - 1)];
    if (seenAt != 0)
      return fail("[drive " + driveName() + "] appears twice (first on line " +
                  std::to_string(seenAt) + ")");
    seenAt = line_;
    // The first drive section replaces the default drive C: only the drives listed exist.
    if (!anyDrive_) profile_.drives = {};
    anyDrive_ = true;
    profile_.drives[size_t(drive_ - 1)] = SimDrive{};
    section_ = Section::kDrive;
  }

  void badValue(std::string_view key, std::string_view value, std::string_view expected) {
    fail("bad value " + quoted(value) + " for " + std::string(key) + ": expected " +
         std::string(expected));
  }

  void machineKey(MachineKey key, std::string_view value) {
    Profile& p = profile_;
    const std::string_view name = kMachineKeys[key];
    switch (key) {
      case kModel:
        if (auto v = number(value, 0xFF, 16)) return void(p.model = uint8_t(*v));
        return badValue(name, value, "a hexadecimal byte such as FC");
      case kBiosDate: {
        const std::optional<std::string> text = pcText(value);
        if (!text || text->size() != p.romDate.size())
          return badValue(name, value, "8 characters such as 01/10/84");
        for (size_t i = 0; i < p.romDate.size(); ++i)
          p.romDate[i] = static_cast<uint8_t>((*text)[i]);
        return;
      }
      case kCpu:
        if (auto v = number(value, 4); v && *v >= 1) return void(p.cpuClass = int(*v));
        return badValue(name, value, "1 to 4");
      case kSpeedTicks:
        if (auto v = number(value, 0xFFFF)) return void(p.speedTicks = uint16_t(*v));
        return badValue(name, value, "0 to 65535");
      case kMemory:  // interrupt 12h counts conventional memory only
        if (auto v = number(value, kMostMemoryK)) return void(p.memoryK = uint16_t(*v));
        return badValue(name, value, "0 to 640");
      case kEquipment:
        if (auto v = number(value, 0xFFFF, 16)) return void(p.equipment = uint16_t(*v));
        return badValue(name, value, "a hexadecimal word such as 4241");
      case kVideo:
        for (size_t i = 0; i < kVideoNames.size(); ++i) {
          if (equalsIgnoringCase(value, kVideoNames[i])) return void(video_ = Video(i));
        }
        return badValue(name, value, "vga, ega, color or mono");
      case kEgaMode:
        if (equalsIgnoringCase(value, "color")) return void(egaMonochrome_ = false);
        if (equalsIgnoringCase(value, "mono")) return void(egaMonochrome_ = true);
        return badValue(name, value, "color or mono");
      case kEgaMemory:
        if (auto v = number(value, 256); v && *v >= 64 && *v % 64 == 0)
          return void(egaMemoryK_ = int(*v));
        return badValue(name, value, "64, 128, 192 or 256");
      case kMouse:
        if (auto v = number(value, kMostMouseButtons)) {
          p.mouse = *v == 0 ? MouseAnswer{0, 0} : MouseAnswer{0xFFFF, uint16_t(*v)};
          return;
        }
        return badValue(name, value, "the number of buttons 1 to 3, 0 for no mouse driver");
      case kDos:
        return dosVersion(value);
      case kVerify:
        if (equalsIgnoringCase(value, "on")) return void(p.verify = 1);
        if (equalsIgnoringCase(value, "off")) return void(p.verify = 0);
        return badValue(name, value, "on or off");
      case kDate:
        return date(value);
      case kTime: {
        const auto t = threeFields(value, ':', {2, 2, 2});
        if (!t || (*t)[0] > 23 || (*t)[1] > 59 || (*t)[2] > 59)
          return badValue(name, value, "a time of day hh:mm:ss such as 13:00:56");
        p.startTick = ticksAt((*t)[0], (*t)[1], (*t)[2]);
        return;
      }
      case kDrive:
        if (auto d = driveOfName(value)) return void(currentDrive_ = *d);
        return badValue(name, value, "a drive letter such as C");
    }
  }

  void dosVersion(std::string_view value) {
    // "3.30" and "3.3" are both DOS 3.3, which reports minor 30; "5" and "5.0" minor 0.
    const size_t dot = value.find('.');
    const std::string_view major = value.substr(0, dot);
    const std::string_view minor =
        dot == std::string_view::npos ? std::string_view("0") : value.substr(dot + 1);
    // One digit of major (0 is DOS 1.x), two of minor: what the panel's "DOS 3.30" has room for.
    const std::optional<uint64_t> a = major.size() == 1 ? number(major, 9) : std::nullopt;
    const std::optional<uint64_t> b = minor.size() <= 2 ? number(minor, 99) : std::nullopt;
    if (!a || !b) return badValue("dos", value, "major.minor such as 3.30, major 0 to 9");
    profile_.dos = {uint8_t(*a), uint8_t(minor.size() == 1 ? *b * 10 : *b)};
  }

  void date(std::string_view value) {
    namespace chr = std::chrono;
    const auto f = threeFields(value, '-', {4, 2, 2});
    const chr::year_month_day day =
        f ? chr::year{(*f)[0]} / chr::month(unsigned((*f)[1])) / chr::day(unsigned((*f)[2]))
          : chr::year_month_day{};
    if (!f || (*f)[0] < 1980 || (*f)[0] > 2099 || !day.ok())
      return badValue("date", value, "a date yyyy-mm-dd from 1980 to 2099");
    const unsigned weekday = chr::weekday(chr::sys_days(day)).c_encoding();
    profile_.date = {(*f)[0], (*f)[1], (*f)[2], int(weekday)};
  }

  void driveKey(DriveKey key, std::string_view value) {
    SimDrive& d = *profile_.drives[size_t(drive_ - 1)];
    const std::string_view name = kDriveKeys[key];
    switch (key) {
      case kLabel: {
        const std::optional<std::string> text = pcText(value);
        if (!text || text->size() > kLabelLength)
          return badValue(name, value, "a label of 1 to 11 characters");
        d.label = findFirstName(*text);
        return;
      }
      case kAvailable:
        if (auto v = number(value, std::numeric_limits<uint64_t>::max()))
          return void(d.space.availableClusters = *v);
        return badValue(name, value, "a count of clusters");
      case kTotal:
        if (auto v = number(value, std::numeric_limits<uint64_t>::max()))
          return void(d.space.totalClusters = *v);
        return badValue(name, value, "a count of clusters");
      case kSector:
        if (auto v = number(value, 0xFFFF); v && *v >= 1)
          return void(d.space.bytesPerSector = uint32_t(*v));
        return badValue(name, value, "bytes per sector, 1 to 65535");
      case kCluster:
        if (auto v = number(value, 0xFFFF); v && *v >= 1)
          return void(d.space.sectorsPerCluster = int32_t(*v));
        return badValue(name, value, "sectors per cluster, 1 to 65535");
      case kDir:
        return directory(d, value);
      case kState:
        return state(d, value);
    }
  }

  void directory(SimDrive& d, std::string_view value) {
    std::optional<std::string> text = pcText(value);
    if (text) {
      for (char& c : *text) {
        if (c == '/') c = '\\';
      }
      const size_t first = text->find_first_not_of('\\');
      const size_t last = text->find_last_not_of('\\');
      *text = first == std::string::npos ? "" : text->substr(first, last - first + 1);
    }
    if (!text || text->size() > kDirectoryLength)
      return badValue("dir", value, "a directory such as \\UTIL of at most 63 characters");
    d.directory = *text;
  }

  void state(SimDrive& d, std::string_view value) {
    if (equalsIgnoringCase(value, "ready")) return void(d.error = 0);
    if (equalsIgnoringCase(value, "not-ready")) return void(d.error = errc::kNotReady);
    if (value.size() > 5 && equalsIgnoringCase(value.substr(0, 5), "error") && isBlank(value[5])) {
      if (auto v = number(trim(value.substr(5)), 255); v && *v >= 1)
        return void(d.error = int16_t(*v));
    }
    badValue("state", value, "ready, not-ready or error N with N from 1 to 255");
  }

  // What the keys imply together, once the whole file is read.
  void finish() {
    Profile& p = profile_;
    switch (video_) {
      case Video::kVga:
        p.videoMode = 3;
        p.displayCombination = kSupportedAnswer;
        p.ega = {0, 3};
        break;
      case Video::kEga:
        p.videoMode = egaMonochrome_ ? 7 : 3;
        p.displayCombination = 0;
        p.ega = {uint8_t(egaMonochrome_ ? 1 : 0), uint8_t(egaMemoryK_ / 64 - 1)};
        break;
      case Video::kColor:
      case Video::kMono:
        p.videoMode = video_ == Video::kMono ? 7 : 3;
        p.displayCombination = 0;
        p.ega = {0, kNoEgaAnswer};
        break;
    }
    for (size_t i = 0; i < p.drives.size(); ++i) {
      const std::optional<SimDrive>& d = p.drives[i];
      if (!d || d->space.availableClusters <= d->space.totalClusters) continue;
      const size_t at = driveKeyLines_[i][kAvailable] != 0 ? driveKeyLines_[i][kAvailable]
                                                           : driveKeyLines_[i][kTotal];
      return fail(at, "available (" + std::to_string(d->space.availableClusters) +
                          ") is more than total (" + std::to_string(d->space.totalClusters) +
                          ") in [drive " + std::string(1, driveLetter(int(i) + 1)) + "]");
    }
    if (currentDrive_ != 0) {
      if (!p.drive(currentDrive_))
        return fail(machineKeyLines_[kDrive], "the current drive " +
                                                  std::string(1, driveLetter(currentDrive_)) +
                                                  ": has no [drive] section");
      p.currentDrive = currentDrive_;
    } else if (!p.drive(3)) {
      for (int n = 1; n <= 26; ++n) {
        if (p.drive(n)) {
          p.currentDrive = n;
          break;
        }
      }
    }
  }

  enum class Video { kVga, kEga, kColor, kMono };
  static constexpr std::array<std::string_view, 4> kVideoNames = {"vga", "ega", "color", "mono"};

  std::string_view fileName_;
  size_t line_ = 0;
  std::string error_;
  Profile profile_;
  Section section_ = Section::kNone;
  int drive_ = 0;  // of the [drive] section being read
  bool anyDrive_ = false;
  size_t machineLine_ = 0;
  std::array<size_t, 26> driveLines_{};
  std::array<size_t, kMachineKeys.size()> machineKeyLines_{};
  std::array<std::array<size_t, kDriveKeys.size()>, 26> driveKeyLines_{};
  Video video_ = Video::kEga;
  bool egaMonochrome_ = false;
  int egaMemoryK_ = 256;
  int currentDrive_ = 0;  // from the drive key; 0 when not given
};

}  // namespace

// The first tick at which the clock's own arithmetic (two ticks a unit, 32,771 units an hour, 546
// a minute, 9 a second) shows this time, so the clock starts on the very time the profile names.
uint32_t ticksAt(int hours, int minutes, int seconds) {
  const uint64_t units = uint64_t(hours) * 32'771 + uint64_t(minutes) * 546 + uint64_t(seconds) * 9;
  return uint32_t(units * 2 % kTicksPerDay);
}

ParsedProfile parseProfile(std::string_view text, std::string_view fileName) {
  return Parser(fileName).run(text);
}

}  // namespace spt::sim
