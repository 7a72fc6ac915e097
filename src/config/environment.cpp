// The configuration's location and the text helpers. The folder is passed on as a DOS name; the
// file system below resolves it (drive map, case of the names).
#include "config/environment.h"

#include <algorithm>
#include <optional>

#include "config/control_file.h"
#include "platform/cp437.h"
#include "platform/run_time_error.h"

namespace spt {

void FINDFIELD(std::string_view text, std::string_view delimiter, int16_t n, int16_t& start,
               int16_t& length) {
  if (delimiter.empty()) {
    length = -1;
    return;
  }
  if (text.empty()) {
    start = 1;
    length = 0;
    return;
  }
  const char separator = delimiter.front();
  const int wanted = n & 0xFF;
  int field = 1;
  size_t begin = 0;
  for (size_t i = 0; i <= text.size() && wanted != 0; ++i) {
    if (i == text.size() || text[i] == separator) {
      if (field == wanted) {
        start = int16_t(begin + 1);
        length = int16_t(i - begin);
        return;
      }
      ++field;
      begin = i + 1;
    }
  }
  start = int16_t(text.size() + 1);
  length = 0;
}

int32_t STRIPCHARS(std::string_view text, std::string_view set) {
  int32_t remaining = 0;
  for (char c : text) {
    if (set.find(c) == std::string_view::npos) ++remaining;
  }
  return remaining;
}

namespace {

constexpr char kEntrySeparator = '/';
constexpr char kFolderMarker = 'P';
constexpr char kFolderEnd = '\\';

}  // namespace

EnvironmentEntries parseEnvironment(std::string_view value) {
  EnvironmentEntries parsed;
  if (value.empty()) return parsed;
  parsed.entryCount = int32_t(value.size()) - STRIPCHARS(value, {&kEntrySeparator, 1}) + 1;
  // Walked directly rather than by field number, so that a value of any length (and any number
  // of entries) splits the same way FINDFIELD would split a short one.
  int32_t index = 0;
  size_t begin = 0;
  for (;;) {
    const size_t end = std::min(value.find(kEntrySeparator, begin), value.size());
    const std::string_view entry = value.substr(begin, end - begin);
    if (index < 2) parsed.envEntries[size_t(index)] = std::string(entry);
    ++index;
    if (!entry.empty() && entry.front() == kFolderMarker) {
      // The marker and the character after it go; a lone marker has no second one to drop.
      if (entry.size() < 2) throw RunTimeError(errc::kInvalidArgument);
      parsed.controlFolder = std::string(entry.substr(2));
    }
    if (end == value.size()) break;
    begin = end + 1;
  }
  return parsed;
}

void locateControlFile(ConfigurationContext& context) {
  const std::optional<std::string> variable = context.environment.get(kEnvironmentVariable);
  const std::string value = cp437::asciiUpper(variable.value_or(""));
  const EnvironmentEntries entries = parseEnvironment(value);

  std::string controlFilePath(kControlFileName);
  bool controlFileFound = context.dos.FILEEXISTS(controlFilePath) != 0;
  if (!controlFileFound) {
    std::string folder = entries.controlFolder;
    if (!folder.ends_with(kFolderEnd)) folder += kFolderEnd;
    controlFilePath = folder + std::string(kControlFileName);
    controlFileFound = context.dos.FILEEXISTS(controlFilePath) != 0;
  }

  if (!controlFileFound) {
    context.settings.borderStyle = 1;
  } else {
    readControlFile(controlFilePath, context.files, context.controlFile, context.settings,
                    context.state, context.console);
  }
  applyDefaults(context.settings);
}

}  // namespace spt
