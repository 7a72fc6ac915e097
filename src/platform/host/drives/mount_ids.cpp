// listmount and statmount, for a map from the mount table's numbers to unique mount IDs.
#include "platform/host/drives/mount_ids.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <optional>
#include <vector>

namespace spt::host {
namespace {

// The calls' numbers, one for every architecture since Linux 5.1's common table.
constexpr long kStatmount = 457;
constexpr long kListmount = 458;
constexpr uint64_t kListRoot = ~uint64_t(0);  // LSMT_ROOT: every mount of the namespace
constexpr uint64_t kMountBasic = 0x2;         // STATMOUNT_MNT_BASIC
constexpr int kAttempts = 4;
constexpr size_t kMostMounts = 4 * 1024 * 1024;

// struct mnt_id_req, its first version.
struct IdRequest {
  uint32_t size = sizeof(IdRequest);
  uint32_t spare = 0;
  uint64_t mountId = 0;
  uint64_t param = 0;
};
static_assert(sizeof(IdRequest) == 24);

// struct statmount up to its spare words; no strings are asked for.
struct StatMount {
  uint32_t size;
  uint32_t spare1;
  uint64_t mask;
  uint32_t sbDevMajor;
  uint32_t sbDevMinor;
  uint64_t sbMagic;
  uint32_t sbFlags;
  uint32_t fsType;
  uint64_t mountId;
  uint64_t parentId;
  uint32_t oldMountId;
  uint32_t oldParentId;
  uint64_t attributes;
  uint64_t propagation;
  uint64_t peerGroup;
  uint64_t master;
  uint64_t propagateFrom;
  uint32_t root;
  uint32_t point;
  uint64_t spare2[50];
};
static_assert(offsetof(StatMount, mountId) == 40 && offsetof(StatMount, oldMountId) == 56);

// Every mount's unique ID, sorted; nullopt where the kernel cannot list them.
std::optional<std::vector<uint64_t>> listMounts() {
  std::vector<uint64_t> ids(1024);
  for (;;) {
    IdRequest request;
    request.mountId = kListRoot;
    const long n = syscall(kListmount, &request, ids.data(), ids.size(), 0);
    if (n < 0) return std::nullopt;
    if (size_t(n) < ids.size()) {
      ids.resize(size_t(n));
      std::sort(ids.begin(), ids.end());
      return ids;
    }
    // Full: there may be more. Asked again whole, with room for twice as many.
    if (ids.size() >= kMostMounts) return std::nullopt;
    ids.resize(ids.size() * 2);
  }
}

}  // namespace

std::unordered_map<uint64_t, uint64_t> readWithUniqueMountIds(const std::function<void()>& read) {
  std::unordered_map<uint64_t, uint64_t> unique;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    const std::optional<std::vector<uint64_t>> before = listMounts();
    read();
    if (!before) return {};
    unique.clear();
    bool all = true;
    for (const uint64_t id : *before) {
      StatMount found{};
      IdRequest request;
      request.mountId = id;
      request.param = kMountBasic;
      if (syscall(kStatmount, &request, &found, sizeof found, 0) != 0 ||
          !(found.mask & kMountBasic)) {
        all = false;  // gone since the list
        break;
      }
      unique[found.oldMountId] = found.mountId;
    }
    if (all && listMounts() == before) return unique;
  }
  return {};
}

}  // namespace spt::host
