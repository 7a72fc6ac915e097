// DOS names on the host: a DOS file name ("C:\HOME\ME\SPACETAB.CTL", "SPACETAB.CTL") turned into
// a host lookup through the drive map, the case-blind comparison of a DOS name with a host
// directory entry, and a host volume label in find-first's form. Names only: no file access here.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/drives/drive_map.h"

namespace spt::host {

/// One path component: the host's spelling to try first, and the DOS name it stands for.
struct NameComponent {
  std::string spelt;  ///< UTF-8, as asked (the DOS name's characters)
  std::string dos;    ///< code page 437 bytes, for matching entries whatever their case
};

/// How to find a DOS-named file on the host: start at root, then walk the components; root is
/// never left by "..".
struct LookupPlan {
  int drive = 0;  ///< the drive the name lies on; 0 when relative to a cwd under no drive
  std::string root;
  std::vector<NameComponent> components;  ///< never empty; the last one names the file
};

/// Where relative names start.
struct NameContext {
  const DriveMap& map;
  int currentDrive = 0;  ///< the drive "\NAME" and "C:NAME" refer to when no letter is given
  WorkingPlace place;    ///< the cwd within the map (drive 0: under no drive)
  std::string cwd;       ///< the absolute working directory; "" when unknown
};

/// The plan for a DOS name; nullopt when it names no file: an empty name, a drive letter with no
/// drive behind it, or a name ending in "\". "\" and "/" both separate; "." and ".." are
/// followed by name, never above the drive's directory. A name that starts with "/" is a host
/// path from the host's root (a Linux user's "/home/me"); its letter case matters no more.
std::optional<LookupPlan> planLookup(std::string_view dosName, const NameContext& context);

/// Whether a host directory entry (UTF-8, or any bytes) is the DOS name dos (code page 437)
/// apart from letter case. Characters code page 437 lacks read as "?". Allocates nothing, so a
/// helper process may call it after fork.
bool sameDosName(std::string_view dos, const char* hostName) noexcept;

/// A label as the host gives it (UTF-8, as FS_IOC_GETFSLABEL or blkid have it) in find-first's
/// form: code page 437, trailing blanks dropped, at most 11 characters, a "." after the 8th when
/// longer than 8. "" when there is no label.
std::string labelInFindFirstForm(std::string_view hostLabel);

/// A /dev/disk/by-label name with udev's \xNN escapes decoded.
std::string decodeUdevName(std::string_view name);

}  // namespace spt::host
