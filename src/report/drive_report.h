// The drive report: draws its two windows, walks the chosen drives, works out each drive's figures
// and writes its table line and bar line, the headings, the legend and the scale row (every row
// and column in platform/screen_layout.h). Data first (DriveFigures), then drawing through the
// console and the screen kit; nothing here touches the world but through DosServices.
//
// Large figures. A drive of the simulated PC whose four counts each fit DOS's 16-bit words
// (dosSized) shows every figure by its own format, "%" overflow and all, as DOS did; only a
// figure that would wrap past column 80 (the bar line's free kilobytes from column 74) is
// scaled. On every other drive, and on every drive of the Linux host, a figure is kept only
// when it fits its format with no overflow, so the frame characters stay in columns 7, 17, 29
// and 37 and the cluster text starts in column 39. A figure not kept is shown in the smallest
// larger unit (steps of 1024: K, M, G, T, P, and E, Z, Y past them for figures no real drive
// reaches) in which it fits its columns with no overflow at all, the unit letter taking a fixed
// column:
//   Disk Size     "######, K\xBA"  ->  "######, M\xBA" ... (the letter in the K's place)
//   Bytes Free    "#########,,"    ->  "#########,K" ...  (the letter in column 28)
//   K Free        "######,"        ->  "#####,M" ...      (the letter in column 36)
//   Cluster bytes "####b ="        ->  "####K =" ...
//   Cluster K     "(#.#K)"         ->  "(#.#M)" ...
//   Bar KFree     "#####"          ->  "####M" ...        (the letter in column 78)
// The percentage always fits its "###.#".
//
// Running off the screen. A range walk that goes on past lastDrive ends at the step to the next
// drive once barRow has reached 24, so the scale row lands on row 25 at the latest. The report's
// own writes on rows 24 and 25 leave out their line end, which would scroll the whole screen.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "config/program_state.h"
#include "config/settings.h"
#include "console/text_console.h"
#include "platform/dos_services.h"
#include "platform/video_memory.h"
#include "report/error_trap.h"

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
  bool dosSized = false;  ///< shown as DOS showed it (see dosSized below)
};

/// The figures of a drive's two lines that may need a larger unit.
enum class Figure {
  kDiskSize,      ///< table, column 8: total kilobytes
  kBytesFree,     ///< table, column 18: free bytes
  kKFree,         ///< table, column 30: free kilobytes
  kClusterBytes,  ///< table, column 39: bytes per cluster
  kClusterK,      ///< table, column 46: kilobytes per cluster
  kBarKFree,      ///< bar line, column 74: free kilobytes
};

/// A format string and the number to put through it.
struct FigureFormat {
  std::string format;
  double value = 0;
};

/// Whether a drive's figures are shown as DOS showed them: a drive that answers in DOS's counts
/// (the simulated PC's), each of the four fitting 16 bits. Never a drive that answers in bytes
/// (the host's), nor an invalid one.
bool dosSized(const SpaceAnswer& space);
/// The format and value that show bytes as the figure, by the large-figure rule above; dosDrive
/// is dosSized of the drive.
FigureFormat figureFormat(Figure figure, double bytes, bool dosDrive);

/// The bar length rule: percentFree rounded to a 32-bit integer (halves to even), halved
/// dropping the remainder, less one, and never below 0. Raises 6 (overflow) when the percentage
/// does not fit 32 bits.
int16_t freeCellsFor(double percentFree);

class DriveReport {
 public:
  DriveReport(TextConsole& console, VideoMemory& video, DosServices& dos, const Settings& settings,
              ProgramState& state);

  /// The bar chart window, sized for the drives to show, with title in textColor.
  void drawBarWindow(std::string title);
  /// barRow and tableRow to their first values, then the drive table's window, untitled.
  void drawTableWindow();
  /// The table headings and the bar chart headings; ends in textColor.
  void writeHeadings();
  /// Runs the walk from entry (RunStep::kWalk, its top, or RunStep::kNextDriveStep) until it
  /// leaves for the scale step. Raises RunTimeError for the error trap (71/57 from a drive that is
  /// not ready, 11 for a drive of no size, 5 for the character code of an empty drive or excluded
  /// drive); the trap's resume re-enters here.
  void walk(RunStep entry);
  /// The scale step: barRow + 1 and the 0%..100% scale in the colours in force.
  void writeScaleRow();

  /// The figures of the last drive whose free space was queried (all 0 before any, and 0 for an
  /// invalid drive).
  const DriveFigures& lastFigures() const { return last_; }

 private:
  enum class Next { kNextDrive, kScale };
  /// Tells the machine which drives the walk from here is about to examine (changes nothing
  /// the walk does).
  void announceWalk();
  Next examineDrive();
  void writeDriveRows(const DriveFigures& figures);
  void drawWindow(int top, int bottom, int right, int16_t titleColor, std::string title);
  // Write text at (row, column), ending its line unless that would scroll the screen.
  void writeAt(int row, int column, std::string_view text);
  // The same for text from outside, shown as glyphs.
  void writeGlyphsAt(int row, int column, std::string text);
  // The figure from its own column (the one its rule holds).
  void writeFigureAt(int row, Figure figure, double bytes, bool dosDrive, bool stays);
  void writeFormatAt(int row, int column, std::string_view format, double value);
  void endLine();

  TextConsole& console_;
  VideoMemory& video_;
  DosServices& dos_;
  const Settings& settings_;
  ProgramState& state_;
  int16_t invalidCount_ = 0;
  DriveFigures last_;
};

}  // namespace spt
