// The host's files and environment as the program sees them: DOS names resolved through the
// host's drive map, variables in code page 437. Used under the host machine and the simulated PC.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/files.h"
#include "platform/host/drives/host_paths.h"

namespace spt::host {

class HostFileSystem : public FileSystem {
 public:
  explicit HostFileSystem(HostPaths& drives) : drives_(drives) {}
  bool canOpenForReading(std::string_view dosName) override;
  std::unique_ptr<ByteSource> openForReading(std::string_view dosName) override;

 private:
  HostPaths& drives_;
};

/// The process's variables, their UTF-8 turned into code page 437 ("?" for what it lacks).
class HostEnvironment : public Environment {
 public:
  std::optional<std::string> get(std::string_view name) override;
};

}  // namespace spt::host
