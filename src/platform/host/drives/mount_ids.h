// The kernel's unique mount IDs (Linux 6.8): the mount table's first field is reused, the next
// mount taking the lowest free number (often with the same device number too), so an answer
// that names a row's number may come from a mount made after the table was read. A unique ID is
// never given to another mount while the system runs. The system headers may lack the calls
// and the statx bit: what is needed is defined here, as the kernel lays it out.
#pragma once

#include <cstdint>
#include <functional>
#include <unordered_map>

namespace spt::host {

/// statx's mask bit that asks for the unique mount ID in stx_mnt_id (STATX_MNT_ID_UNIQUE).
inline constexpr unsigned kStatxMountIdUnique = 0x4000;

/// A mount as a row or an answer names it: the table's number and, where the kernel gives it,
/// the unique ID (0 when it is not known).
struct MountKey {
  uint64_t id = 0;
  uint64_t unique = 0;
};

/// Whether found is the mount expected: by unique IDs where both are known, else by the table's
/// numbers (before Linux 6.8, a mount made in the meantime may have taken the number).
inline bool sameMount(const MountKey& expected, const MountKey& found) {
  if (expected.unique != 0 && found.unique != 0) return expected.unique == found.unique;
  return expected.id == found.id;
}

/// A table row whose mount came and went while the table was read: its number is in no list,
/// and no answer's unique ID is this.
inline constexpr uint64_t kMountGone = ~uint64_t(0);

/// The unique ID of each of the mount table's numbers, for the table that read() reads: the
/// mounts are listed (listmount) before the read and again after each mount's number has been
/// asked (statmount), and all is done again while the two lists differ (a mount made or gone
/// meanwhile), a few times at most, so that the map is exact. Empty where the kernel lacks the
/// calls or the lists never agreed; read() has then been called at least once all the same.
std::unordered_map<uint64_t, uint64_t> readWithUniqueMountIds(const std::function<void()>& read);

}  // namespace spt::host
