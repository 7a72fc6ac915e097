// Fuzzes the SPACETAB value and the text helpers: FINDFIELD and STRIPCHARS against a plain split,
// parseEnvironment against the value's entries, and locateControlFile with the input as the
// variable over in-memory files. RunTimeError is a fair answer of locateControlFile.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/environment.h"
#include "fuzz_support.h"
#include "platform/dos_services.h"
#include "platform/run_time_error.h"
#include "platform/sim/sim_machine.h"
#include "support/doubles/test_doubles.h"

namespace spt {
namespace {

// The 16-bit results of FINDFIELD hold texts up to this length (STRIPCHARS counts in 32 bits).
constexpr size_t kLongestText = 32'766;

constexpr std::string_view kFolderFile = "C:\\TOOLS\\SPACETAB.CTL";
constexpr std::string_view kControlFile = "FI=C\r\nLA=E\r\nEX=@\r\nBO=3\r\nDE=07\r\nEN\r\n";

struct Field {
  size_t start;  // 0-based
  size_t length;
};

std::vector<Field> split(std::string_view text, char separator) {
  std::vector<Field> fields;
  size_t begin = 0;
  for (;;) {
    const size_t end = std::min(text.find(separator, begin), text.size());
    fields.push_back({begin, end - begin});
    if (end == text.size()) return fields;
    begin = end + 1;
  }
}

void checkFindField(std::string_view text, std::string_view delimiter, int16_t n) {
  int16_t start = -7;
  int16_t length = -7;
  FINDFIELD(text, delimiter, n, start, length);
  if (delimiter.empty()) {
    fuzz::require(start == -7 && length == -1, "FINDFIELD with no delimiter");
    return;
  }
  if (text.empty()) {
    fuzz::require(start == 1 && length == 0, "FINDFIELD of an empty text");
    return;
  }
  const std::vector<Field> fields = split(text, delimiter[0]);
  const size_t wanted = size_t(n & 0xFF);
  if (wanted == 0 || wanted > fields.size()) {
    fuzz::require(start == int16_t(text.size() + 1) && length == 0, "FINDFIELD past the fields");
    return;
  }
  const Field& f = fields[wanted - 1];
  fuzz::require(start == int16_t(f.start + 1) && length == int16_t(f.length), "FINDFIELD field",
                std::to_string(wanted));
}

void checkStripChars(std::string_view text, std::string_view set) {
  size_t left = 0;
  for (char c : text)
    left += set.find(c) == std::string_view::npos ? 1 : 0;
  fuzz::require(STRIPCHARS(text, set) == int32_t(left), "STRIPCHARS");
}

// What parseEnvironment must make of a value: nullopt when it must raise 5 (a lone "P" entry).
std::optional<EnvironmentEntries> expectedEntries(std::string_view value) {
  EnvironmentEntries e;
  if (value.empty()) return e;
  const std::vector<Field> fields = split(value, '/');
  e.entryCount = int32_t(fields.size());
  for (size_t i = 0; i < fields.size(); ++i) {
    const std::string_view entry = value.substr(fields[i].start, fields[i].length);
    if (i < 2) e.envEntries[i] = std::string(entry);
    if (entry.starts_with('P')) {
      if (entry.size() < 2) return std::nullopt;
      e.controlFolder = std::string(entry.substr(2));
    }
  }
  return e;
}

void checkParseEnvironment(std::string_view value) {
  const std::optional<EnvironmentEntries> expected = expectedEntries(value);
  try {
    const EnvironmentEntries got = parseEnvironment(value);
    fuzz::require(expected.has_value(), "a lone P entry not refused");
    fuzz::require(got.entryCount == expected->entryCount, "entry count");
    fuzz::require(got.envEntries == expected->envEntries, "the first two entries");
    fuzz::require(got.controlFolder == expected->controlFolder, "the folder");
  } catch (const RunTimeError& e) {
    fuzz::require(!expected && e.errorCode == errc::kInvalidArgument, "parseEnvironment raised");
  }
}

// The variable names the folder; the control file is only there, never in the current directory.
void checkLocate(std::string_view value) {
  sim::SimMachine machine;
  sim::ManualTicks ticks(machine.startTick());
  sim::MemoryFiles files;
  files.add(std::string(kFolderFile), std::string(kControlFile));
  DosServices dos(machine, ticks, files);
  sim::MapEnvironment environment;
  environment.set(std::string(kEnvironmentVariable), std::string(value));
  fuzz::Console screen;
  Settings settings;
  ProgramState state;
  ConfigurationContext context{settings, state, screen.console, dos, files, environment};
  try {
    locateControlFile(context);
  } catch (const RunTimeError&) {
    return;  // the error trap's to report
  }
  fuzz::require(!settings.excludedDrive.empty() && settings.borderStyle >= 0 &&
                    settings.borderStyle <= 5 && settings.freeChar >= 1 && settings.delayTicks >= 1,
                "settings left incomplete");
  const std::optional<EnvironmentEntries> entries = expectedEntries(fuzz::upperCased(value));
  fuzz::require(entries.has_value(), "a lone P entry not refused by locateControlFile");
  std::string path = entries->controlFolder;
  if (!path.ends_with('\\')) path += '\\';
  path += "SPACETAB.CTL";
  if (path.size() < 79 && path.find('\0') == std::string::npos) {
    const bool there = path == kFolderFile;
    fuzz::require(there == (context.controlFile != nullptr), "the control file found or not", path);
    fuzz::require(settings.borderStyle == (there ? 3 : 1), "the border style", path);
    fuzz::require(state.driveCount == (there ? 3 : 0), "the drive count", path);
  }
}

}  // namespace
}  // namespace spt

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace spt;
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  checkParseEnvironment(text);
  checkParseEnvironment(fuzz::upperCased(text));
  checkLocate(text);

  if (text.size() <= kLongestText) {
    // The field numbers around the fields the text has, and the ones only the low byte tells.
    const int16_t count = int16_t(std::min<size_t>(split(text, '/').size(), 300));
    // Any n at all: the first two bytes as a 16-bit number.
    const int16_t first = size > 1 ? int16_t(uint16_t(data[0] | data[1] << 8)) : 1;
    for (int16_t n :
         {int16_t(0), int16_t(1), int16_t(2), int16_t(3), count, int16_t(count + 1), int16_t(255),
          int16_t(256), int16_t(257), int16_t(-1), int16_t(32767), int16_t(-32768), first}) {
      checkFindField(text, "/", n);
      checkFindField(text, "/;", n);
      checkFindField(text, "", n);
      if (size > 1) checkFindField(text.substr(1), text.substr(0, 1), n);
    }
    checkStripChars(text, "/");
    checkStripChars(text, "");
    if (size > 2) checkStripChars(text.substr(2), text.substr(0, 2));
  }
  return 0;
}
