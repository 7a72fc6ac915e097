// The DOS services over Machine: every conversion the operations make themselves lives here once,
// so the Linux host and the simulated PC only supply raw answers. No I/O of its own.
#include "platform/dos_services.h"

#include <algorithm>
#include <array>

#include "platform/drive_letters.h"

namespace spt {
namespace {

constexpr int kLastDrive = 26;           // Z:; 27..31 never name a drive
constexpr size_t kLabelRoom = 11;        // characters GETLABEL needs in the caller's text
constexpr size_t kLabelNameLength = 12;  // find-first's name field: 8 + "." + 3
constexpr size_t kLabelDot = 8;          // DOS's dot before the ninth label character
constexpr size_t kDirRoom = 64;          // characters GETDIR needs in the caller's text
constexpr size_t kDirLength = 63;        // DOS's 64-byte answer ends with a zero byte
constexpr size_t kFileNameLength = 79;   // FILEEXISTS's buffer: 79 characters and a zero byte

// The twelve English month names end to end. Each starts with its one character below 'a' (a
// capital) and goes on in lower-case letters; the "X" only ends "December".
constexpr std::string_view kMonthTable =
    "JanuaryFebruaryMarchAprilMayJuneJulyAugustSeptemberOctoberNovemberDecemberX";
static_assert(kMonthTable.size() == 75);

// Month m's name in the table: its m-th character below 'a' and the lower-case letters after it.
// Empty outside 1..12, so nothing outside the table is ever read.
constexpr std::string_view monthSlice(int month) {
  if (month < 1 || month > 12) return {};
  int seen = 0;
  for (size_t i = 0; i < kMonthTable.size(); ++i) {
    if (static_cast<unsigned char>(kMonthTable[i]) >= 0x61 || ++seen < month) continue;
    size_t end = i + 1;
    while (end < kMonthTable.size() && static_cast<unsigned char>(kMonthTable[end]) >= 0x61)
      ++end;
    return kMonthTable.substr(i, end - i);
  }
  return {};
}
static_assert(monthSlice(1) == "January" && monthSlice(5) == "May");
static_assert(monthSlice(9) == "September" && monthSlice(12) == "December");
static_assert(monthSlice(0).empty() && monthSlice(13).empty());

// value as width decimal digits with leading zeros (its low digits if it has more).
void appendDigits(std::string& out, int value, int width) {
  std::string digits(size_t(width), '0');
  unsigned rest = value < 0 ? 0u : unsigned(value);
  for (int i = width - 1; i >= 0; --i, rest /= 10)
    digits[size_t(i)] = char('0' + rest % 10);
  out += digits;
}

DriveSpace noDrive() {
  DriveSpace space;
  space.sectorsPerCluster = DriveSpace::kInvalidDrive;
  return space;
}

}  // namespace

int driveNumber(std::string_view drive) noexcept {
  return drive.empty() ? 0 : static_cast<unsigned char>(drive.front()) & 0x1F;
}

bool invalidDrive(const SpaceAnswer& space) noexcept {
  const auto* counts = std::get_if<DriveSpace>(&space);
  return counts != nullptr && counts->invalid();
}

std::string labelFromFindFirst(std::string_view name) {
  name = name.substr(0, std::min(name.find('\0'), kLabelNameLength));
  std::string label(name.substr(0, kLabelDot));
  if (name.size() > kLabelDot) label.append(name.substr(kLabelDot + 1));
  return label;
}

DosServices::DosServices(Machine& machine, TickSource& ticks, FileSystem& files)
    : machine_(machine), ticks_(ticks), files_(files) {}

void DosServices::WAITTICKS(uint16_t n) {
  ticks_.waitForTicks(n);
}

std::optional<int> DosServices::machineDrive(std::string_view drive) {
  const int number = driveNumber(drive);
  if (number > kLastDrive) return std::nullopt;
  return number == 0 ? machine_.currentDrive() : number;
}

void DosServices::expectDrives(const std::vector<std::string>& drives, size_t certain) {
  std::vector<int> numbers;
  size_t numbersCertain = 0;
  for (size_t i = 0; i < drives.size(); ++i) {
    const std::optional<int> number = machineDrive(drives[i]);
    // A drive met again (the codes past Z: name A: onward) is the walk's end as far as a hint
    // goes.
    if (number && std::find(numbers.begin(), numbers.end(), *number) != numbers.end()) break;
    if (number) numbers.push_back(*number);
    if (i < certain) numbersCertain = numbers.size();
  }
  machine_.expectDrives(numbers, numbersCertain);
}

SpaceAnswer DosServices::DISKFREE(std::string_view drive) {
  const std::optional<int> number = machineDrive(drive);
  if (!number) return noDrive();
  const std::optional<SpaceAnswer> space = machine_.diskFree(*number);
  // An invalid drive leaves no figures: zeros, so that nothing computed from them means anything.
  if (!space) return noDrive();
  return *space;
}

int16_t DosServices::FILEEXISTS(std::string_view name) {
  name = name.substr(0, std::min(name.find('\0'), kFileNameLength));
  if (name.empty()) return 0;
  return files_.canOpenForReading(name) ? -1 : 0;
}

void DosServices::DOSVERSION(int16_t& major, int16_t& minor) {
  const DosVersionAnswer answer = machine_.dosVersion();
  if (answer.al == 0) {  // DOS 1.x knows no version call
    major = 1;
    minor = 0;
    return;
  }
  major = answer.al;
  minor = answer.ah;
}

void DosServices::GETDRIVE(std::string& text) {
  if (text.empty()) return;
  text[0] = driveLetter(machine_.currentDrive());
}

void DosServices::GETLABEL(std::string_view drive, std::string& label, int16_t& count,
                           int16_t& errorCode) {
  const std::optional<int> number = machineDrive(drive);
  const DosAnswer<std::string> answer =
      number ? machine_.volumeLabel(*number) : Failed{dos_error::kPathNotFound};
  count = 0;
  if (!answer) {
    errorCode = answer.error();
    return;
  }
  if (label.size() < kLabelRoom) {
    errorCode = -1;
    return;
  }
  // find-first gives a long label as eight characters, a dot and the rest: the dot is dropped.
  const std::string copied = labelFromFindFirst(*answer);
  label.replace(0, copied.size(), copied);
  count = int16_t(copied.size());
  errorCode = 0;
}

void DosServices::GETDIR(std::string_view drive, std::string& path, int16_t& length,
                         int16_t& errorFlag) {
  std::optional<std::string> answer;
  if (path.size() >= kDirRoom) {
    if (const std::optional<int> number = machineDrive(drive))
      answer = machine_.currentDirectory(*number);
  }
  if (!answer) {
    length = 0;
    errorFlag = -1;
    return;
  }
  std::string_view dir = *answer;
  dir = dir.substr(0, std::min(dir.find('\0'), kDirLength));
  path[0] = '\\';
  path.replace(1, dir.size(), dir);
  length = int16_t(dir.size() + 1);
  errorFlag = 0;
}

void DosServices::MONTHNAME(std::string& name, int16_t& length, int16_t month) {
  const std::string_view found = monthSlice(month);
  if (name.size() < found.size()) name.resize(found.size(), ' ');
  name.replace(0, found.size(), found);
  length = int16_t(found.size());
}

void DosServices::SETEXITCODE(int16_t code) {
  exitStatus_ = static_cast<uint8_t>(code);
}

int16_t DosServices::GETVERIFY() {
  return machine_.verifyFlag() != 0 ? 1 : 0;
}

int16_t DosServices::WEEKDAY() {
  const int weekday = machine_.today().weekday;
  return int16_t((weekday % 7 + 7) % 7 + 1);
}

std::string DosServices::DATETEXT() {
  const LocalDate date = machine_.today();
  std::string text;
  appendDigits(text, date.month, 2);
  text += '-';
  appendDigits(text, date.day, 2);
  text += '-';
  appendDigits(text, date.year, 4);
  return text;
}

}  // namespace spt
