// Where the drive report stands on the screen: its two windows, the first values of barRow and
// tableRow, the headings, the columns of a drive's two lines, the legend and the scale row, and
// the cells the error trap writes its not-ready message to. Rows and columns count from 1.
#pragma once

namespace spt::layout {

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

inline constexpr int kLastColumn = 80;
/// The last row a drive's bar line may take in a range walk; the scale row follows on row 25.
inline constexpr int kLastBarRow = 24;
/// From this row on, a line end would scroll rows 1-24 of the finished screen away.
inline constexpr int kFirstScrollingRow = 24;

}  // namespace spt::layout
