// Files and paths on the host's drives: a file's bytes by its host path, the drive a path
// argument leads to, a DOS name's file. HostDrives is the one implementation; the host file
// system and the reading of a simulated PC's profile see the drives through this alone.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"
#include "platform/host/drives/drive_map.h"
#include "platform/host/drives/fs_query.h"
#include "platform/result.h"

namespace spt::host {

/// Where a path argument leads: to a drive, to a file system without a letter, to nothing, or
/// into a file system that does not answer.
struct PathDrive {
  enum class Kind { kMissing, kNoAnswer, kDrive, kUnlettered };
  Kind kind = Kind::kMissing;
  int error = 0;  ///< kMissing: the errno that says why
  /// kNoAnswer: the name itself was found, and what it leads to did not answer; false when even
  /// the name's own lookup did not finish.
  bool named = false;
  int drive = 0;  ///< kDrive: 1 = A:
  /// kDrive and kUnlettered: the mount that holds what the path names (with a drive list, one
  /// the mount table does not show is described by the resolved path alone).
  MountEntry mount;
  Place place;  ///< kDrive and kUnlettered: the resolved path and the space there
};

class HostPaths {
 public:
  /// The bytes of the regular file at path (relative ones from the working directory), at
  /// most most of them, read by the helper within the bound; fails as FsQuery::readFile.
  virtual Result<std::string> readFile(const std::string& path, size_t most) = 0;
  /// readFile's bytes as a text, or why there are none: "not a regular file", "larger than N
  /// bytes", "its file system does not answer", or the system's message.
  struct Text {
    std::optional<std::string> text;
    std::string reason;
  };
  virtual Text readText(const std::string& path, size_t most) = 0;

  /// A path argument (relative ones from the working directory), answered by the file system
  /// the kernel uses for it: with the automatic map the drive of the mount holding the final
  /// object; with a drive list the drive whose directory, resolved the same way, holds the
  /// resolved path on the same file system, most closely (on a tie the lower letter).
  virtual PathDrive locate(std::string_view path) = 0;
  /// The paths about to be located, in their order: asked ahead while one is slow, so that
  /// several paths into file systems that do not answer cost about one bound.
  virtual void expectPaths(const std::vector<std::string>& paths) = 0;

  /// FileSystem's two questions with DOS names.
  virtual bool canOpenForReading(std::string_view dosName) = 0;
  virtual std::unique_ptr<ByteSource> openForReading(std::string_view dosName) = 0;

 protected:
  ~HostPaths() = default;
};

}  // namespace spt::host
