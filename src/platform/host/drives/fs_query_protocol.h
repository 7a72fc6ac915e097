// What the file-system helper and the program say to each other over their socket. A question is
// a RequestHeader and its bytes; an answer is one or more frames, each a FrameHeader and its
// payload: one frame for most questions, a file's blocks ended by an empty frame for a stream.
// Both sides are built from this one description; the helper's side is fs_query_child.cpp.
#pragma once

#include <cstdint>

namespace spt::host::fs_protocol {

enum class Ask : uint32_t { kSpace = 1, kLabel, kLookup, kStall };

struct RequestHeader {
  Ask kind{};
  uint32_t length = 0;  ///< request bytes that follow: a directory, or a lookup plan
};

struct FrameHeader {
  int32_t error = 0;    ///< errno in the helper; 0 when the payload is the answer
  uint32_t length = 0;  ///< payload bytes that follow
};

/// File bytes per frame of a stream.
inline constexpr uint32_t kBlockSize = 16 * 1024;

// A label's payload starts with how the label is spelt.
inline constexpr char kRawLabel = 'R';   ///< as the file system holds it
inline constexpr char kUdevLabel = 'U';  ///< a /dev/disk/by-label name, with udev's escapes

/// The helper's life: answers one question after another on fd until the program closes its
/// end. Runs in the child after fork: system calls only, no allocation, no locks.
void serveQuestions(int fd, const void* unused) noexcept;

}  // namespace spt::host::fs_protocol
