// The DOS services the program calls, with the conversions that belong to the operations
// themselves (drive letters, the leading "\", the label's dot, the month table, version 0).
// Written once over Machine, so the host and the simulated PC give the same forms.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/devices.h"
#include "platform/files.h"
#include "platform/machine.h"

namespace spt {

/// The drive number of a drive reference: its first character's code AND 1Fh; 0 (the current
/// drive) for "" and "@".
int driveNumber(std::string_view drive) noexcept;

/// Whether a free-space answer is DISKFREE's report of an invalid drive.
bool invalidDrive(const SpaceAnswer& space) noexcept;

/// A label as GETLABEL gives it from find-first's name: at most 12 characters up to the first
/// NUL, the ninth (DOS's dot) left out whatever it is.
std::string labelFromFindFirst(std::string_view name);

class DosServices {
 public:
  DosServices(Machine& machine, TickSource& ticks, FileSystem& files);

  /// Returns after n changes of the tick count (n unsigned: -1 waits 65,535 ticks); 0 at once.
  void WAITTICKS(uint16_t n);
  /// The drive's space as its machine counts it: DOS's counts (for an invalid drive
  /// sectorsPerCluster -1 and the other three 0), or bytes from a file system of today.
  /// Raises 71/57/... .
  SpaceAnswer DISKFREE(std::string_view drive);
  /// -1 when the file can be opened for reading, else 0; "" gives 0 without asking; only the
  /// first 79 characters (and nothing after a NUL) count. Raises 71 for a drive not ready.
  int16_t FILEEXISTS(std::string_view name);
  /// Major and minor; DOS 1.x (major 0) reads 1.0.
  void DOSVERSION(int16_t& major, int16_t& minor);
  /// Replaces the first character of text by the current drive's letter; "" is left as it is.
  void GETDRIVE(std::string& text);
  /// label must hold at least 11 characters (else errorCode -1); on errorCode 0 its first count
  /// characters are the label without DOS's dot. Any other non-zero errorCode: no label (18), no
  /// drive (3). count is 0 whenever errorCode is not. Raises 71/57/... .
  void GETLABEL(std::string_view drive, std::string& label, int16_t& count, int16_t& errorCode);
  /// path must hold at least 64 characters; it gets "\" and the current directory (63 characters
  /// at most), length its meaningful characters. On failure errorFlag -1 and length 0. Raises.
  void GETDIR(std::string_view drive, std::string& path, int16_t& length, int16_t& errorFlag);
  /// The English name of month 1..12 at the start of name (9 characters; a shorter text grows),
  /// its length in length. Outside 1..12 the length is 0 and name is unchanged.
  static void MONTHNAME(std::string& name, int16_t& length, int16_t month);
  /// Records the low 8 bits of code as the exit status.
  void SETEXITCODE(int16_t code);
  /// 1 when the verify flag is on, else 0.
  int16_t GETVERIFY();
  /// 1 = Sunday .. 7 = Saturday.
  int16_t WEEKDAY();
  /// Today as "mm-dd-yyyy".
  std::string DATETEXT();

  /// Tells the machine which drives (references such as "D:", in the walk's order) the walk is
  /// about to ask, those from certain on only when the one before does not answer; changes no
  /// answer (see Machine::expectDrives).
  void expectDrives(const std::vector<std::string>& drives, size_t certain);

  /// The process's exit status: the last code given to SETEXITCODE, 0 when none was.
  int exitStatus() const { return exitStatus_; }

 private:
  /// The machine's number (1 = A:) of the drive a reference names, the current drive for "" and
  /// "@"; nullopt for 27..31, which name no drive on any machine.
  std::optional<int> machineDrive(std::string_view drive);

  Machine& machine_;
  TickSource& ticks_;
  FileSystem& files_;
  int exitStatus_ = 0;
};

}  // namespace spt
