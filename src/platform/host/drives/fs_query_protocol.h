// What the file-system helper and the program say to each other over their socket. A question is
// a RequestHeader and its bytes; an answer is one or more frames, each a FrameHeader and its
// payload: one frame for most questions, a file's blocks ended by an empty frame for a stream.
// Both sides are built from this one description; the helper's side is fs_query_child.cpp.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/host/drives/helper_process.h"
#include "platform/host/drives/mount_ids.h"

namespace spt::host::fs_protocol {

enum class Ask : uint32_t { kPlace = 1, kNamedPlace, kLabel, kLookup, kStall, kPlaceWithPath };

struct RequestHeader {
  Ask kind{};
  uint32_t length = 0;  ///< request bytes that follow: a path, or a lookup plan
};

/// A file system's counts as statfs gives them, sent as they stand; the program makes bytes of
/// them (spaceFigures in fs_query.h).
struct StatfsCounts {
  uint64_t availableBlocks = 0;  ///< f_bavail: free for an ordinary user (df's Avail)
  uint64_t totalBlocks = 0;      ///< f_blocks
  uint64_t fragmentSize = 0;     ///< f_frsize (f_bsize where it is 0): the unit of the counts
  uint64_t freeBlocks = 0;       ///< f_bfree: free for root, reserved blocks included
  uint64_t files = 0;            ///< f_files: inodes; 0 where the file system counts none
  uint64_t freeFiles = 0;        ///< f_ffree
};

/// The answer to kPlace, one question that resolves a path and asks its space, so that a path
/// into a file system that does not answer costs one bound: the kernel's own resolution (the
/// path opened with O_PATH, symbolic links followed), the mount that holds what it names, and
/// the space there. For kPlaceWithPath and kNamedPlace the resolved path (pathLength bytes)
/// follows it in the same frame; kPlace, for a drive's own directory, sends none (pathLength 0),
/// which spares the helper a readlink of /proc for every drive a listing asks.
struct PlaceFrame {
  uint64_t mountId = 0;        ///< the mount table's first field for that mount
  uint64_t uniqueMountId = 0;  ///< its unique ID (Linux 6.8); 0 where the kernel has none
  uint32_t mode = 0;           ///< the file type bits of st_mode
  uint32_t pathLength = 0;     ///< 0 when /proc cannot name the path
  StatfsCounts counts;
};

/// kNamedPlace, for a path a user typed, answers in two frames: an empty one as soon as the name
/// itself is found (its last component not followed), then kPlace's answer; so a name that is
/// there but leads into a file system that does not answer is told from one whose own lookup
/// does not finish.

/// The answer to kLabel: the mount holding the directory, then how the label is spelt and the
/// label, in the same frame.
struct LabelHeader {
  uint64_t mountId = 0;
  uint64_t uniqueMountId = 0;
  char spelling = 0;  ///< kRawLabel or kUdevLabel
};

struct FrameHeader {
  int32_t error = 0;    ///< errno in the helper; 0 when the payload is the answer; kProgress
  uint32_t length = 0;  ///< payload bytes that follow
};

/// FrameHeader::error of a frame without payload that is no answer: a system call of the
/// question has completed, so its file system still answers, and the question's bound starts
/// again. Sent after a call that completed kProgressEveryNs or more after the question's start
/// or the last such frame.
inline constexpr int32_t kProgress = -1;
inline constexpr long long kProgressEveryNs = 20'000'000;

/// File bytes per frame of a stream.
inline constexpr uint32_t kBlockSize = 16 * 1024;

// How a label is spelt.
inline constexpr char kRawLabel = 'R';   ///< as the file system holds it
inline constexpr char kUdevLabel = 'U';  ///< a /dev/disk/by-label name, with udev's escapes

/// The working room a helper needs (HelperProcess::Start::room): its buffers live there rather
/// than in static storage, which a clone shares with the program and with other helpers.
inline constexpr size_t kServeRoomBytes = 128 * 1024;

/// kPlace asked in the program itself, for a directory whose path runs through file systems
/// that cannot keep a question waiting: the answer (its pathLength 0, the path being the one
/// asked), the errno that says why the path names nothing, or kToHelper for what the helper is
/// to answer instead (a symbolic link on the way, a name too long for one call, a kernel without
/// openat2 or statx's mount ID).
struct HereAnswer {
  enum class Outcome { kAnswer, kFailed, kToHelper };
  Outcome outcome = Outcome::kToHelper;
  int error = 0;  ///< kFailed
  PlaceFrame frame;
};
/// expected: the mount the table says holds dir, {0, 0} for none.
HereAnswer placeHere(const char* dir, MountKey expected) noexcept;

/// The helper's life: answers one question after another on start.answerFd until the program
/// closes its end. Runs as a helper child (see HelperProcess::Work): raw system calls only, no
/// allocation, no locks, nothing but the room and its own stack.
void serveQuestions(const HelperProcess::Start& start) noexcept;

}  // namespace spt::host::fs_protocol
