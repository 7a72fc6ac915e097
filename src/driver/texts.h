// The product's fixed texts: title, version, the author lines, the notices, the usage hint, the
// help screen's lines and the banner. Their lengths are part of the screen layout, so each is
// checked here; nothing in this file draws.
#pragma once

#include <cstdint>
#include <string_view>

namespace spt::texts {

inline constexpr std::string_view kTitle = "-= SPACETAB =-";
/// The version's number, as --json gives it; the two texts below are made around it.
inline constexpr std::string_view kVersionNumber = "2.01:a";
inline constexpr std::string_view kVersionLine = "  Version 2.01:a";
/// The version as `spt --version` prints it after the title.
inline constexpr std::string_view kVersion = "Version 2.01:a";

inline constexpr std::string_view kAuthorName = "The SPT Folks";
inline constexpr std::string_view kPostalAddress = "7 Cluster Way, Bytown, ";
inline constexpr std::string_view kAuthorCountry = "Republic of Disk ";
inline constexpr std::string_view kCreditLine = "A Linux disk report";
inline constexpr std::string_view kAcknowledgementLine = "Thanks to all users";
inline constexpr std::string_view kDistributionNotice = "Free to copy, share and improve.";

inline constexpr std::string_view kUsageLine =
    "[Enter SPT D: at DOS PROMPT - Where D: is a Valid Drive]";

/// Rows 6 and 8 of the help screen: the command forms, and where the settings come from.
inline constexpr std::string_view kHelpCommandForms =
    "SPT for the current drive, SPT D: for drive D:, SPT /H or SPT /? for this help.";
inline constexpr std::string_view kHelpControlFile =
    "Drive range and colours: SPACETAB.CTL here, or in the folder SPACETAB=P=C:\\DIR";
inline constexpr std::string_view kHelpEnd = "End of Help Screen.  Press Any Key  ";

/// The marquee on row 25, columns 10-71; it ends in blanks so that the rotation reads well.
inline constexpr std::string_view kBannerText =
    "SPACETAB: how much room is left on each drive. Any key ends.  ";

/// WEEKDAY's 1 (Sunday) .. 7 (Saturday) as fields of one list.
inline constexpr std::string_view kWeekdayList =
    "Sunday,Monday,Tuesday,Wednesday,Thursday,Friday,Saturday";

static_assert(kTitle.size() == 14);
static_assert(kVersionLine.size() == 16 && kVersionLine.substr(2) == kVersion);
// The screen's line, --version and --json say one version.
static_assert(kVersion.starts_with("Version ") && kVersion.substr(8) == kVersionNumber);
static_assert(kAuthorName.size() == 13);
static_assert(kPostalAddress.size() == 23 && kPostalAddress.ends_with(", "));
static_assert(kAuthorCountry.size() == 17 && kAuthorCountry.ends_with(' ') &&
              !kAuthorCountry.ends_with("  "));
static_assert(kCreditLine.size() == 19);
static_assert(kAcknowledgementLine.size() == 19);
static_assert(kDistributionNotice.size() == 32);
static_assert(kUsageLine.size() == 56);
// Each help line fills one row.
static_assert(kHelpCommandForms.size() <= 80 && kHelpControlFile.size() <= 80);
static_assert(kBannerText.size() == 62 && kBannerText.ends_with(' '));

}  // namespace spt::texts
