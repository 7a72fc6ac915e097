// Where the configuration comes from: the SPACETAB variable names the control file's folder, the
// control file is looked for in the current directory first, then there; the defaults complete
// the settings. Also the two text helpers that split texts (FINDFIELD, STRIPCHARS).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "config/program_state.h"
#include "config/settings.h"
#include "console/text_console.h"
#include "platform/dos_services.h"
#include "platform/files.h"

namespace spt {

inline constexpr std::string_view kEnvironmentVariable = "SPACETAB";

/// The n-th field of text, fields separated by the delimiter's first character (only the low 8
/// bits of n count): start is its 1-based position, length its characters. An empty delimiter
/// gives length -1 and leaves start; an empty text start 1, length 0; no such field (or n 0)
/// start = length of text + 1, length 0.
void FINDFIELD(std::string_view text, std::string_view delimiter, int16_t n, int16_t& start,
               int16_t& length);

/// The number of characters text has when every character of set is taken out. Counted in 32
/// bits, as the entry count it gives is: a variable may be longer than 32767 characters.
int32_t STRIPCHARS(std::string_view text, std::string_view set);

/// What the SPACETAB value says.
struct EnvironmentEntries {
  int32_t entryCount = 0;  ///< the "/" in the value plus one (by STRIPCHARS); 0 for an empty value
  std::array<std::string, 2> envEntries;  ///< the first two entries
  std::string controlFolder;              ///< the last "P" entry without its first two characters
};

/// Splits the upper-cased value at "/". Every entry that begins with "P" names the folder, a
/// later one replacing an earlier one, also past the second entry; other entries do nothing.
/// Raises RunTimeError 5 at a "P" entry of one character.
EnvironmentEntries parseEnvironment(std::string_view value);

/// Everything the configuration step reads and writes.
struct ConfigurationContext {
  Settings& settings;
  ProgramState& state;
  TextConsole& console;
  DosServices& dos;
  FileSystem& files;
  Environment& environment;
  /// The control file once it is opened; it stays open until the program ends, so the driver
  /// keeps this context (or moves the file out of it) for the whole run, also when
  /// locateControlFile raised.
  std::unique_ptr<ByteSource> controlFile = nullptr;
};

/// Reads the variable, finds and reads the control file, applies the defaults. Leaves Settings
/// complete and multiDrive/driveCount set. Raises RunTimeError for the error trap (a "P" entry of
/// one character, or a control file without FI, LA or EX: 5; a drive that is not ready: 71).
void locateControlFile(ConfigurationContext& context);

}  // namespace spt
