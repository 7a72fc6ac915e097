// The drive report: walks the chosen drives, works out each drive's figures and writes its table
// line and bar line, the headings, the legend and the scale row. Data first (DriveFigures), then
// drawing through the console; nothing here touches the world but through DosServices.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "config/program_state.h"
#include "config/settings.h"
#include "console/text_console.h"
#include "platform/dos_services.h"

namespace spt {

/// The figures of one examined drive, in double precision as the walk computes them.
struct DriveFigures {
  char letter = 0;
  std::optional<std::string> label;  ///< 0..11 characters; nullopt for a drive without one
  double bytesPerCluster = 0;
  double freeBytes = 0;
  double totalBytes = 0;
  double freeFraction = 0;
  double percentFree = 0;
  int16_t freeCells = 0;  ///< bar cells in headingColor before the last free cell
};

/// Where the walk is entered: from its top, or at the step to the next drive (the error trap's
/// resume after a drive that is not ready).
enum class WalkEntry { kLoopTop, kNextDriveStep };

class DriveReport {
 public:
  DriveReport(TextConsole& console, DosServices& dos, const Settings& settings,
              ProgramState& state);

  /// The table headings and the bar chart headings.
  void writeHeadings();
  /// Runs the walk from entry until it leaves for the scale step. Raises RunTimeError for the
  /// driver's error trap; the trap's resume re-enters here.
  void walk(WalkEntry entry);
  /// The scale step: barRow + 1 and the 0%..100% scale in the colours in force.
  void writeScaleRow();

  /// The figures of the last drive whose free space was queried (all 0 before any).
  const DriveFigures& lastFigures() const { return last_; }

 private:
  TextConsole& console_;
  DosServices& dos_;
  const Settings& settings_;
  ProgramState& state_;
  int16_t invalidCount_ = 0;
  DriveFigures last_;
};

}  // namespace spt
