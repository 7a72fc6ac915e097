// Program state shared by start-up, the drive walk and the error trap. Owned by the driver for
// the whole run; the rooms that set and read it take it by reference.
#pragma once

#include <cstdint>
#include <string>

namespace spt {

struct ProgramState {
  int16_t savedForeground = 0;  ///< the user's colours at start, restored at exit
  int16_t savedBackground = 0;
  std::string currentDrive;      ///< "C:"
  std::string currentDir;        ///< "\" and the current directory; currentDirLength count
  int16_t currentDirLength = 0;  ///< 0 when the directory query failed
  uint8_t textAttribute = 0;  ///< MAKEATTR(textColor, backgroundColor), for the clock and effects
  std::string weekdayName;
  bool singleDrive = false;       ///< exactly one drive is reported
  std::string drive;              ///< the drive being examined; its first character is the letter
  bool driveFromCurrent = false;  ///< drive came from the current drive; chooses the trap's resume
  bool multiDrive = false;        ///< the configured range holds more than one drive
  int16_t driveCount = 0;         ///< drives the configured range shows
  int16_t barRow = 0;             ///< 0 until the report starts; then row of the last bar line
  int16_t tableRow = 0;           ///< row of the last drive table line
};

}  // namespace spt
