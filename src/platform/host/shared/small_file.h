// Small files read whole with plain system calls: the mount table and the kernel's fact files.
// No streams (their locale machinery costs a run more than the reading); not for files whose
// open or read may block, such as FIFOs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace spt::host {

/// The file's whole text, or its first `most` bytes; nullopt when it cannot be opened or a read
/// fails part way.
std::optional<std::string> readSmallFile(const std::string& path, size_t most = SIZE_MAX);

}  // namespace spt::host
