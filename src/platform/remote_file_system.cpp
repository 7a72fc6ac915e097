#include "platform/remote_file_system.h"

#include <algorithm>
#include <array>

namespace spt {

namespace {

// Shared-disk and network types whose source need not name a host.
constexpr std::array<std::string_view, 9> kClusterTypes = {
    "acfs", "afs", "auristorfs", "coda", "fhgfs", "gpfs", "ibrix", "ocfs2", "vxfs",
};

constexpr std::array<std::string_view, 3> kSambaTypes = {"smbfs", "smb3", "cifs"};

bool among(std::string_view name, const auto& names) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

bool isRemoteFileSystem(std::string_view type, std::string_view source) {
  if (source.find(':') != std::string_view::npos) return true;
  if (source.starts_with("//") && among(type, kSambaTypes)) return true;
  if (source == "-hosts") return true;
  return among(type, kClusterTypes);
}

}  // namespace spt
