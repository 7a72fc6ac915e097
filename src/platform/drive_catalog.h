// The drives described for --list and --json: which directory and file system each letter
// stands for, the file systems that got no letter, and their figures in bytes. Abstract: the
// Linux host's drive map, or a simulated PC's drives; the figures are made once, here, for both.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/machine.h"

namespace spt {

struct CatalogDrive {
  char letter = 0;        ///< 'A'..'Z'; 0 for a file system that got no letter
  std::string directory;  ///< the host directory (UTF-8); "" for a simulated drive
  std::string type;       ///< the file system type; "" when none is known
  /// false for a file system that can hold no label (one on no block device, such as tmpfs or
  /// a network file system): none is asked for.
  bool mayHaveLabel = true;
  /// Where the file system comes from, as the mount table names it (/dev/vda1, server:/export,
  /// tmpfs); "" for none, and for a simulated drive.
  std::string source{};
  /// Mounted read-only ("ro" among the mount's options or its file system's).
  bool readOnly = false;
  /// The mount options, the mount's and its file system's, each once (rw, noatime, size=4k);
  /// nullopt where no mount is known, for a simulated drive, and where the catalog was told to
  /// leave them out.
  std::optional<std::vector<std::string>> options{};
  /// The file system's device number (st_dev), which tells two mounts of one file system; 0
  /// when it is not known, and for a simulated drive.
  uint64_t device = 0;
  /// For a file system without a letter: why the drive map gives it none, in a few words
  /// ("pseudo file system", "no letter left after Z:").
  std::string leftOut{};
  /// false: listed without figures, never asked (an automount point, which a question would
  /// mount; a mount hidden by a later one, whose directory leads to that one).
  bool askable = true;
};

/// A drive's figures for the listing: its state and label, and its space in bytes (all 0
/// unless ready).
struct CatalogFigures : SpaceFigures {
  /// kNotAsked: a drive that is listed but must not be asked (see CatalogDrive::askable).
  enum class State { kReady, kNotReady, kInvalid, kNotAsked };
  State state = State::kInvalid;
  int dosError = 0;  ///< kNotReady: the DOS error number (71, 57, ...)
  /// UTF-8, without trailing blanks; nullopt when the file system has none, or only blanks.
  std::optional<std::string> label;
};

/// One drive as the listing shows it, asked once.
struct CatalogEntry {
  CatalogDrive drive;
  CatalogFigures figures;
};

class DriveCatalog {
 public:
  virtual ~DriveCatalog() = default;
  /// The lettered drives in letter order, then the file systems without a letter. Names only:
  /// no drive is asked.
  virtual std::vector<CatalogDrive> drives() = 0;
  /// The file systems the drive map leaves out that drives() does not name (pseudo ones, those
  /// of the system's trees, repeated and hidden mounts), in mount table order, each with its
  /// reason; none for a simulated PC. Names only.
  virtual std::vector<CatalogDrive> leftOutDrives() { return {}; }
  /// Asks the drive: its figures, with the drive described by the file system its directory
  /// leads to. A drive that does not answer within the bound is kNotReady; nullopt when it has
  /// gone (its mount was unmounted since the drives were named). One that is not askable is
  /// kNotAsked, and nothing is asked.
  std::optional<CatalogEntry> ask(const CatalogDrive& drive);
  /// The entry of a drive whose space is already known: only its label is asked.
  CatalogEntry answered(const CatalogDrive& drive, const SpaceAnswer& space);
  /// From now on no label is asked (for a report that shows none): a drive whose label
  /// question would not answer is ready all the same.
  void leaveOutLabels() { labels_ = false; }
  bool asksLabels() const { return labels_; }
  /// From now on drives are named without their mount options (options nullopt), for a report
  /// that shows none: over many mounts the lists would be memory that no one reads.
  void leaveOutOptions() { options_ = false; }
  bool namesOptions() const { return options_; }
  /// The drives about to be asked, in their order: a catalog whose questions may be slow asks
  /// them ahead while one is slow, so that many slow ones cost about one wait.
  virtual void willAsk(const std::vector<CatalogDrive>& drives) { (void)drives; }
  /// From now on no question waits past the deadline: one still unanswered then, or asked
  /// after it, leaves its drive kNotReady (71). The bound of each question still holds. A
  /// catalog whose drives always answer at once keeps no deadline.
  virtual void setDeadline(std::chrono::steady_clock::time_point deadline) { (void)deadline; }
  /// The current drive's letter (0 when the working directory lies on a file system without
  /// one) and its directory as the system has it (a host path, not the screen's shortened
  /// form).
  virtual char currentDrive() = 0;
  virtual std::string currentDirectory() = 0;

 protected:
  /// What a drive's directory leads to: the drive as described there, and its space (nullopt
  /// when there is no such drive).
  struct Found {
    CatalogDrive drive;
    std::optional<SpaceAnswer> space;
  };
  /// nullopt when the drive has gone. Raises RunTimeError when it does not answer.
  virtual std::optional<Found> find(const CatalogDrive& drive) = 0;
  /// The label as UTF-8; nullopt when there is none. Raises RunTimeError.
  virtual std::optional<std::string> label(const CatalogDrive& drive) = 0;

 private:
  CatalogEntry completed(CatalogDrive drive, const std::optional<SpaceAnswer>& space);
  bool labels_ = true;
  bool options_ = true;
};

}  // namespace spt
