// Where everything stands on the 80 x 25 screen: every row and column the program writes at, the
// windows' corners and the rooms that follow from them, from start-up to the exit. Rows and
// columns count from 1. Constants only, in the lowest room, so that every room may include it.
#pragma once

#include <cstddef>

namespace spt::layout {

inline constexpr int kLastColumn = 80;

// --- Before the screen is laid out: the control file's messages on the start-up screen.

// "Loading SPACETAB.CTL File" (columns 25-49) and the round count after it.
inline constexpr int kLoadingRow = 10;
inline constexpr int kLoadingColumn = 25;
inline constexpr int kProgressColumn = 52;

// --- Start-up.

/// The usage hint, in columns 1-56 for the whole run.
inline constexpr int kUsageHintRow = 1;
inline constexpr int kUsageHintColumn = 1;
/// The clock's ten cells, columns 42-51: nothing else on the screen touches them.
inline constexpr int kClockRow = 3;
inline constexpr int kClockColumn = 42;

// --- The top of the main screen.

inline constexpr int kNoticeRow = 2;
inline constexpr int kNoticeColumn = 2;
/// "Today is ..." (38 characters at most: it ends before the clock).
inline constexpr int kDateRow = 3;
inline constexpr int kDateColumn = 2;
// The title strip at the top right.
inline constexpr int kTitleRow = 1;
inline constexpr int kTitleColumn = 62;
inline constexpr int kVersionRow = 2;
inline constexpr int kVersionColumn = 60;
inline constexpr int kCreditRow = 3;
inline constexpr int kCreditColumn = 59;
inline constexpr int kAcknowledgementRow = 4;
inline constexpr int kAcknowledgementColumn = 59;
static_assert(kDateColumn + 38 <= kClockColumn && kClockColumn + 10 <= kCreditColumn);

// --- The system panel ("Miscellaneous"): its window's interior, and where each fact stands.

inline constexpr int kPanelTop = 7;
inline constexpr int kPanelLeft = 54;
inline constexpr int kPanelBottom = 12;
inline constexpr int kPanelRight = 79;
/// The first column of every row's first fact; nothing is written in column 54.
inline constexpr int kPanelColumn = 55;
inline constexpr int kPanelMachineRow = 7;  ///< "Testing Speed", then the machine line
inline constexpr int kPanelBiosRow = 8;
inline constexpr int kPanelMouseColumn = 69;
inline constexpr int kPanelMemoryRow = 9;
inline constexpr int kPanelJoystickColumn = 68;
inline constexpr int kPanelPortsRow = 10;  ///< parallel, then serial
inline constexpr int kPanelSerialColumn = 71;
inline constexpr int kPanelDosRow = 11;
inline constexpr int kPanelDisplayColumn = 64;
inline constexpr int kPanelVerifyRow = 12;
inline constexpr int kPanelVerifyFlagColumn = 62;  ///< "On" or "Off" after "Verify "
inline constexpr int kPanelFloppiesColumn = 69;

// --- The drive report: its two windows, the first values of barRow and tableRow, the headings,
// the columns of a drive's two lines, the legend, the scale row and the error trap's cells.

// The drive table window's interior: rows 5 to 7 for one drive, else to driveCount + 6.
inline constexpr int kTableTop = 5;
inline constexpr int kTableLeft = 2;
inline constexpr int kTableRight = 51;
inline constexpr int kTableBottomSingle = 7;
inline constexpr int kTableBottomPastCount = 6;

// The bar chart window's interior: rows 15 to 18 for one drive, else to driveCount + 16.
inline constexpr int kBarTop = 15;
inline constexpr int kBarLeft = 2;
inline constexpr int kBarRight = 79;
inline constexpr int kBarBottomSingle = 18;
inline constexpr int kBarBottomPastCount = 16;

/// barRow and tableRow before the walk: each is raised before its first line is written.
inline constexpr int kFirstBarRow = 15;
inline constexpr int kFirstTableRow = 6;

// The current drive and directory, written by the driver between the two windows.
inline constexpr int kDirectoryRow = 15;
inline constexpr int kDirectoryColumn = 18;

// The headings: the table's on rows 5 and 6, the bar chart's on row 15.
inline constexpr int kHeadingRow = 5;
inline constexpr int kRuleRow = 6;
inline constexpr int kHeadingColumn = 3;
inline constexpr int kBarHeadingRow = 15;
inline constexpr int kPercentHeadingColumn = 68;
inline constexpr int kKFreeHeadingColumn = 75;

// A bar chart line, on barRow.
inline constexpr int kLabelColumn = 3;
inline constexpr int kLetterColumn = 15;  ///< after a label
inline constexpr int kBarColumn = 18;
inline constexpr int kBarCells = 50;
inline constexpr int kPercentColumn = 68;
inline constexpr int kBarKFreeColumn = 74;
inline constexpr int kInvalidColumn = 35;  ///< "Invalid Drive"

// A drive table line, on tableRow.
inline constexpr int kDiskColumn = 3;
inline constexpr int kDiskSizeColumn = 8;
inline constexpr int kBytesFreeColumn = 18;
inline constexpr int kKFreeBarColumn = 29;  ///< the bar before K Free
inline constexpr int kKFreeColumn = 30;
inline constexpr int kClusterBarColumn = 37;  ///< the bar before the cluster size
inline constexpr int kClusterBytesColumn = 39;
inline constexpr int kClusterKColumn = 46;

// The legend, written again for every valid drive.
inline constexpr int kLegendRow = 23;
inline constexpr int kFreeLegendColumn = kBarColumn;
inline constexpr int kUsedLegendColumn = 56;

// The scale row, one below the last bar line.
inline constexpr int kScale0Column = 18;
inline constexpr int kScale25Column = 30;
inline constexpr int kScale50Column = 42;
inline constexpr int kScale75Column = 54;
inline constexpr int kScale100Column = 65;

// The error trap's not-ready message: on barRow, and on the table row after tableRow.
inline constexpr int kTrapBarColumn = 20;
inline constexpr int kTrapTableColumn = 3;

// --- Rows 24 and 25.

/// The last row a drive's bar line may take in a range walk; the scale row follows on row 25.
inline constexpr int kLastBarRow = 24;
/// From this row on, a line end would scroll rows 1-24 of the finished screen away.
inline constexpr int kFirstScrollingRow = 24;
/// The banner, columns 10-71.
inline constexpr int kBannerRow = 25;
inline constexpr int kBannerColumn = 10;
/// Where the cursor is left at the end, below the legend: the shell's prompt comes there.
inline constexpr int kExitCursorRow = 24;
inline constexpr int kExitCursorColumn = 1;

// --- Rooms that follow from the places above.

/// The room for the current directory on the bar chart's row 15: the drive ("C:") and "\" take
/// columns 18-20; the directory must end by column 66, a blank before the "%Free" heading.
inline constexpr size_t kShownDirectoryRoom =
    size_t(kPercentHeadingColumn - 2 - (kDirectoryColumn + 3) + 1);
static_assert(kShownDirectoryRoom == 46);

}  // namespace spt::layout
