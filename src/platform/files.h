// Files and the environment as the program sees them: DOS names in, bytes out. Abstract: the
// host's file system (names resolved through the drive map) or an in-memory one in tests.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace spt {

/// A file opened for reading, one byte at a time.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  /// The next byte (0..255), or -1 at the end. Raises RunTimeError (57) on a read error.
  virtual int next() = 0;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  /// Whether the DOS-named file ("SPACETAB.CTL", "C:\TOOLS\SPACETAB.CTL") is a regular file that
  /// can be opened for reading. Never blocks on a FIFO or device. Raises RunTimeError (71) when
  /// the drive does not answer.
  virtual bool canOpenForReading(std::string_view dosName) = 0;
  /// Opens it; nullptr when it cannot be opened. Raises as canOpenForReading.
  virtual std::unique_ptr<ByteSource> openForReading(std::string_view dosName) = 0;
};

class Environment {
 public:
  virtual ~Environment() = default;
  /// The variable's value; nullopt when it is not set.
  virtual std::optional<std::string> get(std::string_view name) = 0;
};

}  // namespace spt
