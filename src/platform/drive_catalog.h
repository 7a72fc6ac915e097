// The drives described for --list and --json: which directory and file system each letter
// stands for, the file systems that got no letter, and their figures in bytes. Abstract: the
// Linux host's drive map, or a simulated PC's drives.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace spt {

struct CatalogDrive {
  char letter = 0;        ///< 'A'..'Z'; 0 for a file system that got no letter
  std::string directory;  ///< the host directory (UTF-8); "" for a simulated drive
  std::string type;       ///< the file system type; "" when none is known
  /// false for a file system that can hold no label (one on no block device, such as tmpfs or
  /// a network file system): none is asked for.
  bool mayHaveLabel = true;
};

struct CatalogFigures {
  enum class State { kReady, kNotReady, kInvalid };
  State state = State::kInvalid;
  int dosError = 0;                  ///< kNotReady: the DOS error number (71, 57, ...)
  std::optional<std::string> label;  ///< UTF-8; nullopt when the file system has none
  uint64_t totalBytes = 0;
  uint64_t freeBytes = 0;      ///< free to an ordinary user
  uint64_t rootFreeBytes = 0;  ///< free to root, reserved blocks included
  uint64_t clusterBytes = 0;
  bool readOnly = false;  ///< kReady: the file system takes no writes
};

class DriveCatalog {
 public:
  virtual ~DriveCatalog() = default;
  /// The lettered drives in letter order, then the file systems without a letter.
  virtual std::vector<CatalogDrive> drives() = 0;
  /// Asks the drive; a drive that does not answer within the bound is kNotReady.
  virtual CatalogFigures figures(const CatalogDrive& drive) = 0;
  /// From now on no question waits past the deadline: one still unanswered then, or asked
  /// after it, leaves its drive kNotReady (71). The bound of each question still holds. A
  /// catalog whose drives always answer at once keeps no deadline.
  virtual void setDeadline(std::chrono::steady_clock::time_point deadline) { (void)deadline; }
  /// The current drive's letter and its directory as the system has it (a host path, not the
  /// screen's shortened form).
  virtual char currentDrive() = 0;
  virtual std::string currentDirectory() = 0;
};

}  // namespace spt
