// Host files and environment: thin adapters over HostPaths and the process environment.
#include "platform/host/machine/host_files.h"

#include <cstdlib>

#include "platform/cp437.h"

namespace spt::host {

bool HostFileSystem::canOpenForReading(std::string_view dosName) {
  return drives_.canOpenForReading(dosName);
}

std::unique_ptr<ByteSource> HostFileSystem::openForReading(std::string_view dosName) {
  return drives_.openForReading(dosName);
}

std::optional<std::string> HostEnvironment::get(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr) return std::nullopt;
  return cp437::fromUtf8(value);
}

}  // namespace spt::host
