// The host's drives by number, as DOS's services ask them for the screen: the current drive and
// directory, a drive's free space and label, the walk's questions asked ahead. HostDrives is the
// one implementation; the host machine sees the drives through this alone.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/machine.h"
#include "platform/screen_layout.h"

namespace spt::host {

/// The marker that stands for the components left out of a shortened directory.
inline constexpr std::string_view kLeftOutMarker = "...";

/// A directory ("\"-separated, code page 437) in at most room characters. A longer one keeps
/// its first component, the marker and as many whole components of its tail as fit
/// ("home\...\src\report"); when that leaves no whole last component, the marker and the tail
/// alone ("...\src\report"); when even the last component does not fit, the marker and the
/// last characters ("...port").
std::string shortenedDirectory(std::string_view directory,
                               size_t room = layout::kShownDirectoryRoom);

class DosDrives {
 public:
  /// The drive holding the working directory: with the automatic map the drive of its file
  /// system; with a drive list (or when that file system has no letter or does not answer) the
  /// drive whose directory holds it most closely by name; when none does, the lowest drive of
  /// the map (C: when the map is empty). With the automatic map the first call waits for the
  /// helper's answer about the working directory, asked at the start.
  virtual int currentDrive() = 0;
  /// 0 is the current drive. nullopt for a letter without a drive; "" at a drive's top and for
  /// every drive but the current one; else the working directory below the current drive,
  /// components separated by "\" in code page 437, shortened to fit the screen.
  virtual std::optional<std::string> currentDirectory(int drive) = 0;
  /// The same, never shortened: the real directory, for everything but the screen.
  virtual std::optional<std::string> fullCurrentDirectory(int drive) = 0;
  /// 0 is the current drive. nullopt for a letter without a drive, a directory that does not
  /// exist or is no directory, and a mount of the automatic map that has gone (unmounted, or
  /// hidden by a later mount, since the table was read). Raises 71 (no answer in time, no
  /// medium), 57 (read error).
  virtual std::optional<SpaceFigures> diskFree(int drive) = 0;
  /// 0 is the current drive. Error 3 for a letter without a drive (or a missing directory, or
  /// a mount that has gone), 18 when the file system has no label. Raises as diskFree.
  virtual DosAnswer<std::string> volumeLabel(int drive) = 0;
  /// The drives a walk is about to ask (label, then free space), in its order: asked ahead while
  /// one is slow. Those from certain on only once the one before them is slow or does not
  /// answer (a walk goes past its last drive only then).
  virtual void expectWalk(const std::vector<int>& drives, size_t certain) = 0;

 protected:
  ~DosDrives() = default;
};

}  // namespace spt::host
