// The report's two windows, the drive walk, its arithmetic and the drive's two lines, the
// headings and the scale row. Every write goes through the console and the screen kit; the drives
// are only asked through DosServices.
#include "report/drive_report.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <variant>
#include <vector>

#include "console/number_format.h"
#include "platform/run_time_error.h"
#include "platform/screen_layout.h"
#include "platform/space_shares.h"
#include "screen/window.h"

namespace spt {
namespace {

using namespace layout;

// How each figure is shown: its own format, the same columns in a larger unit ('?' takes the
// unit letter), the power of 1024 its own format counts in, its first column, and for a figure
// with a decimal a whole-number form of the same columns, tried in each unit before the next
// larger one (a 16 KiB cluster reads "( 16K)", not "(0.0M)").
struct FigureRule {
  std::string_view format;
  std::string_view scaled;
  int exponent;
  int column;
  std::string_view whole = {};
};

// Indexed by Figure.
constexpr std::array<FigureRule, 6> kFigureRules = {{
    {"######, K\xBA", "######, ?\xBA", 1, kDiskSizeColumn},
    {"#########,,", "#########,?", 0, kBytesFreeColumn},
    {"######,", "#####,?", 1, kKFreeColumn},
    {"####b =", "####? =", 0, kClusterBytesColumn},
    {"(#.#K)", "(#.#?)", 1, kClusterKColumn, "(###?)"},
    {"#####", "####?", 1, kBarKFreeColumn},
}};
// A scaled figure takes exactly its own format's columns.
static_assert([] {
  for (const FigureRule& rule : kFigureRules) {
    if (rule.format.size() != rule.scaled.size() || rule.scaled.find('?') == rule.scaled.npos)
      return false;
    if (!rule.whole.empty() &&
        (rule.whole.size() != rule.scaled.size() || rule.whole.find('?') == rule.whole.npos))
      return false;
  }
  return true;
}());

// Unit letters by power of 1024: K is 1024^1, Y 1024^8.
constexpr std::string_view kUnitLetters = "KMGTPEZY";

// The largest count DOS's free-space call can give in one of its four 16-bit words.
constexpr uint64_t kDosWord = 0xFFFF;

std::string repeated(int count, int16_t code) {
  return std::string(size_t(count > 0 ? count : 0), static_cast<char>(code));
}

}  // namespace

bool dosSized(const SpaceAnswer& space) {
  const auto* counts = std::get_if<DriveSpace>(&space);
  return counts != nullptr && !counts->invalid() && counts->availableClusters <= kDosWord &&
         counts->totalClusters <= kDosWord && counts->bytesPerSector <= kDosWord &&
         uint64_t(counts->sectorsPerCluster) <= kDosWord;
}

namespace {

// Whether the figure's own text stands: on a DOS-sized drive overflow and all, as DOS showed it,
// unless it would wrap past column 80; on any other drive only when it fits its field.
bool keepsOwnText(const FigureRule& rule, std::string_view ownText, bool dosDrive) {
  // The exponent form stands for a figure far wider than its field, however short it is.
  if (ownText.find('E') != std::string_view::npos) return false;
  if (!dosDrive) return ownText.size() == rule.format.size();
  return rule.column + int(ownText.size()) - 1 <= kLastColumn;
}

}  // namespace

FigureFormat figureFormat(Figure figure, double bytes, bool dosDrive) {
  const FigureRule& rule = kFigureRules[size_t(figure)];
  FigureFormat own{std::string(rule.format), std::ldexp(bytes, -10 * rule.exponent)};
  if (keepsOwnText(rule, formatNumbers(own.format, {own.value}), dosDrive)) return own;

  // In the unit letter's place of a scaled format: the figure in 1024^exponent.
  const auto inUnit = [&](std::string_view format, int exponent) {
    FigureFormat f{std::string(format), std::ldexp(bytes, -10 * exponent)};
    f.format[f.format.find('?')] = kUnitLetters[size_t(exponent - 1)];
    return f;
  };
  const auto fits = [](const FigureFormat& f) {
    return formatNumbers(f.format, {f.value}).size() == f.format.size();
  };
  FigureFormat scaled = own;
  for (int exponent = rule.exponent; exponent <= int(kUnitLetters.size()); ++exponent) {
    if (exponent > rule.exponent) {
      scaled = inUnit(rule.scaled, exponent);
      if (fits(scaled)) return scaled;
    }
    if (!rule.whole.empty()) {
      const FigureFormat whole = inUnit(rule.whole, exponent);
      if (fits(whole)) return whole;
    }
  }
  return scaled;  // past Y (no file system holds so much) the largest unit, overflowing
}

int16_t freeCellsFor(double percentFree) {
  const double p = roundHalfToEven(percentFree);
  if (!(p >= double(std::numeric_limits<int32_t>::min()) &&
        p <= double(std::numeric_limits<int32_t>::max())))
    throw RunTimeError(errc::kOverflow);
  const int32_t q = int32_t(p) / 2;
  const int32_t cells = q - 1 > 0 ? q - 1 : 0;
  if (cells > std::numeric_limits<int16_t>::max()) throw RunTimeError(errc::kOverflow);
  return int16_t(cells);
}

DriveReport::DriveReport(TextConsole& console, VideoMemory& video, DosServices& dos,
                         const Settings& settings, ProgramState& state)
    : console_(console), video_(video), dos_(dos), settings_(settings), state_(state) {}

void DriveReport::drawBarWindow(std::string title) {
  drawWindow(kBarTop,
             state_.singleDrive ? kBarBottomSingle : state_.driveCount + kBarBottomPastCount,
             kBarRight, settings_.textColor, std::move(title));
}

void DriveReport::drawTableWindow() {
  state_.barRow = kFirstBarRow;
  state_.tableRow = kFirstTableRow;
  drawWindow(kTableTop,
             state_.singleDrive ? kTableBottomSingle : state_.driveCount + kTableBottomPastCount,
             kTableRight, settings_.headingColor, "");
}

// Both windows start in column 2, in the border style and colours of the settings.
void DriveReport::drawWindow(int top, int bottom, int right, int16_t titleColor,
                             std::string title) {
  static_assert(kBarLeft == kTableLeft);
  WindowSpec spec;
  spec.top = top;
  spec.left = kBarLeft;
  spec.bottom = bottom;
  spec.right = right;
  spec.style = static_cast<BorderStyle>(settings_.borderStyle);
  spec.foreground = settings_.windowColor;
  spec.background = settings_.backgroundColor;
  spec.titleColor = titleColor;
  spec.title = std::move(title);
  WINDOW2(console_, video_, spec);
}

void DriveReport::writeHeadings() {
  console_.SETCOLORS(settings_.headingColor);
  console_.MOVECURSOR(kHeadingRow, kHeadingColumn);
  console_.PRINTITEMS(
      {{"Disk\xBA"
        "Disk Size\xBA Bytes Free\xBA ",
        Separator::kSemicolon}});
  console_.SETCOLORS(settings_.alertColor);
  console_.PRINTITEMS({{"K Free", Separator::kSemicolon}});
  console_.SETCOLORS(settings_.headingColor);
  console_.PRINTITEMS({{"\xBA Cluster Size", Separator::kSemicolon}});
  writeAt(kRuleRow, kHeadingColumn, "++++\xBA+++++++++\xBA+++++++++++\xBA+++++++\xBA+++++++++++++");
  writeAt(kBarHeadingRow, kLabelColumn, "Vol Label/Drv");
  writeAt(kBarHeadingRow, kPercentHeadingColumn, "%Free");
  writeAt(kBarHeadingRow, kKFreeHeadingColumn, "KFree");
  console_.SETCOLORS(settings_.textColor);
}

void DriveReport::announceWalk() {
  // The walk's own steps, as far as they can be told before a drive answers: to lastDrive, then
  // on while the screen has rows (a walk goes past lastDrive only when it did not answer).
  if (state_.drive.empty() || settings_.excludedDrive.empty()) return;
  const int excluded = characterCode(settings_.excludedDrive);
  std::vector<std::string> ahead;
  size_t certain = 0;
  bool pastLast = false;
  for (int code = characterCode(state_.drive), rows = kLastBarRow - state_.barRow;
       code <= 255 && rows > 0; ++code) {
    if (code == excluded) continue;
    const std::string drive = std::string(1, static_cast<char>(code)) + ":";
    ahead.push_back(drive);
    --rows;
    if (!pastLast) certain = ahead.size();
    if (state_.singleDrive) break;
    pastLast = pastLast || drive.substr(0, 1) == std::string_view(settings_.lastDrive).substr(0, 1);
  }
  // A walk of the current drive ends at a drive that does not answer.
  if (state_.driveFromCurrent) certain = std::min<size_t>(certain, 1);
  dos_.expectDrives(ahead, certain);
}

void DriveReport::walk(RunStep entry) {
  if (entry == RunStep::kWalk) announceWalk();
  bool atNextDriveStep = entry == RunStep::kNextDriveStep;
  for (;;) {
    if (!atNextDriveStep && examineDrive() == Next::kScale) return;
    atNextDriveStep = false;
    // The step to the next drive.
    if (state_.singleDrive) return;
    if (state_.barRow >= kLastBarRow) return;  // the screen is full
    console_.SETCOLORS(settings_.textColor, settings_.backgroundColor);
    const int next = characterCode(state_.drive) + 1;
    if (next > 255) throw RunTimeError(errc::kInvalidArgument);  // no character has that code
    state_.drive = std::string(1, static_cast<char>(next)) + ":";
  }
}

DriveReport::Next DriveReport::examineDrive() {
  if (characterCode(settings_.excludedDrive) == characterCode(state_.drive))
    return Next::kNextDrive;
  state_.barRow += 1;

  DriveFigures figures;
  figures.letter = state_.drive.front();
  std::string buffer(11, ' ');
  int16_t count = 0;
  int16_t labelError = 0;
  dos_.GETLABEL(state_.drive, buffer, count, labelError);
  if (labelError == 0) figures.label = buffer.substr(0, size_t(count));

  const SpaceAnswer space = dos_.DISKFREE(state_.drive);
  const bool invalid = invalidDrive(space);
  if (const auto* counts = std::get_if<DriveSpace>(&space)) {
    figures.bytesPerCluster = double(counts->sectorsPerCluster) * double(counts->bytesPerSector);
    figures.freeBytes = double(counts->availableClusters) * figures.bytesPerCluster;
    figures.totalBytes = double(counts->totalClusters) * figures.bytesPerCluster;
  } else {
    // A file system of today counts in bytes already.
    const SpaceFigures& bytes = std::get<SpaceFigures>(space);
    figures.bytesPerCluster = double(bytes.clusterBytes);
    figures.freeBytes = double(bytes.freeBytes);
    figures.totalBytes = double(bytes.totalBytes);
  }
  figures.dosSized = dosSized(space);
  // An invalid drive reports no counts; its figures are 0 (not the -0 that -1 x 0 gives).
  if (invalid) figures.bytesPerCluster = figures.freeBytes = figures.totalBytes = 0;
  last_ = figures;

  if (invalid) {
    console_.SETCOLORS(settings_.alertColor);
    console_.BEEP();
    console_.MOVECURSOR(state_.barRow, kInvalidColumn);
    invalidCount_ += 1;
    if (invalidCount_ == 2) return Next::kScale;  // silently: the row stays empty
    console_.PRINTITEMS({{"Invalid Drive", Separator::kSemicolon}});
    endLine();
    return Next::kNextDrive;
  }

  // A drive of no size has no percentage; the trap reports it like the division it would be.
  if (figures.totalBytes == 0) throw RunTimeError(errc::kDivisionByZero);
  const FreeShare share = freeShare(figures.freeBytes, figures.totalBytes);
  figures.freeFraction = share.fraction;
  figures.percentFree = share.percent;
  figures.freeCells = freeCellsFor(figures.percentFree);
  last_ = figures;

  writeDriveRows(figures);
  if (state_.drive.substr(0, 1) == std::string_view(settings_.lastDrive).substr(0, 1))
    return Next::kScale;
  return Next::kNextDrive;
}

void DriveReport::writeDriveRows(const DriveFigures& figures) {
  const int bar = state_.barRow;
  const std::string letter(1, figures.letter);

  writeFormatAt(bar, kPercentColumn, "###.#", figures.percentFree);
  writeFigureAt(bar, Figure::kBarKFree, figures.freeBytes, figures.dosSized, false);
  // The label and the letter come from outside (the file system, the command line): glyphs.
  if (figures.label) {
    writeGlyphsAt(bar, kLabelColumn, *figures.label + " ");
    writeGlyphsAt(bar, kLetterColumn, letter + ":");
  } else {
    console_.MOVECURSOR(bar, kLabelColumn);
    console_.PRINTITEMS({{"No Volume   ", Separator::kSemicolon},
                         glyphItem(letter, Separator::kSemicolon),
                         {":", Separator::kSemicolon}});
    endLine();
  }

  state_.tableRow += 1;
  const int table = state_.tableRow;
  console_.MOVECURSOR(table, kDiskColumn);
  console_.PRINTITEMS({{" ", Separator::kSemicolon},
                       glyphItem(letter, Separator::kSemicolon),
                       {": \xBA", Separator::kSemicolon}});
  endLine();
  writeFigureAt(table, Figure::kDiskSize, figures.totalBytes, figures.dosSized, true);
  writeFigureAt(table, Figure::kBytesFree, figures.freeBytes, figures.dosSized, true);
  writeAt(table, kKFreeBarColumn, "\xBA");
  console_.SETCOLORS(settings_.alertColor);
  writeFigureAt(table, Figure::kKFree, figures.freeBytes, figures.dosSized, false);
  console_.SETCOLORS(settings_.textColor);
  writeAt(table, kClusterBarColumn, "\xBA");
  writeFigureAt(table, Figure::kClusterBytes, figures.bytesPerCluster, figures.dosSized, false);
  writeFigureAt(table, Figure::kClusterK, figures.bytesPerCluster, figures.dosSized, false);

  // The whole bar as used space, then the free part over it, its last cell in windowColor.
  writeAt(bar, kBarColumn, repeated(kBarCells, settings_.usedChar));
  console_.SETCOLORS(settings_.headingColor);
  console_.MOVECURSOR(kLegendRow, kFreeLegendColumn);
  console_.PRINTITEMS({{repeated(1, settings_.freeChar), Separator::kSemicolon}, {" Free Space"}});
  console_.MOVECURSOR(bar, kBarColumn);
  console_.PRINTITEMS({{repeated(figures.freeCells, settings_.freeChar), Separator::kSemicolon}});
  console_.SETCOLORS(settings_.windowColor);
  console_.PRINTITEMS({{repeated(1, settings_.freeChar), Separator::kSemicolon}});
  endLine();
  console_.MOVECURSOR(kLegendRow, kUsedLegendColumn);
  console_.SETCOLORS(settings_.textColor);
  console_.PRINTITEMS({{repeated(1, settings_.usedChar), Separator::kSemicolon}, {" Used Space"}});
}

void DriveReport::writeScaleRow() {
  state_.barRow += 1;
  const int row = state_.barRow;
  writeAt(row, kScale0Column, "0%");
  writeAt(row, kScale25Column, "25%");
  writeAt(row, kScale50Column, "50%");
  writeAt(row, kScale75Column, "75%");
  writeAt(row, kScale100Column, "100%");
}

void DriveReport::writeAt(int row, int column, std::string_view text) {
  console_.MOVECURSOR(row, column);
  console_.PRINTITEMS({{text, Separator::kSemicolon}});
  endLine();
}

void DriveReport::writeGlyphsAt(int row, int column, std::string text) {
  console_.MOVECURSOR(row, column);
  console_.PRINTITEMS({glyphItem(std::move(text), Separator::kSemicolon)});
  endLine();
}

void DriveReport::writeFigureAt(int row, Figure figure, double bytes, bool dosDrive, bool stays) {
  console_.MOVECURSOR(row, kFigureRules[size_t(figure)].column);
  const FigureFormat chosen = figureFormat(figure, bytes, dosDrive);
  PRINTFORMAT(console_, chosen.format, {chosen.value}, true);
  if (!stays) endLine();
}

void DriveReport::writeFormatAt(int row, int column, std::string_view format, double value) {
  console_.MOVECURSOR(row, column);
  PRINTFORMAT(console_, format, {value}, true);
  endLine();
}

void DriveReport::endLine() {
  if (console_.screenRow() < kFirstScrollingRow) console_.lineEnd();
}

}  // namespace spt
