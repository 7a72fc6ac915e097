#include "platform/remote_file_system.h"

#include <gtest/gtest.h>

#include <string>

namespace spt {
namespace {

struct Mount {
  const char* type;
  const char* source;
  bool remote;
};

void PrintTo(const Mount& m, std::ostream* os) {
  *os << m.type << " from " << m.source;
}

class RemoteRule : public testing::TestWithParam<Mount> {};

TEST_P(RemoteRule, FollowsDfLocal) {
  EXPECT_EQ(isRemoteFileSystem(GetParam().type, GetParam().source), GetParam().remote);
}

INSTANTIATE_TEST_SUITE_P(
    Mounts, RemoteRule,
    testing::Values(
        // A host in the source, whatever the type: even a tmpfs named so counts as remote.
        Mount{"nfs4", "server:/export", true}, Mount{"tmpfs", "a:b", true},
        Mount{"fuse.sshfs", "me@host:/home", true}, Mount{"ceph", "[::1]:6789:/", true},
        // Samba shares by their // source, and only for the Samba types.
        Mount{"cifs", "//srv/share", true}, Mount{"smb3", "//srv/share", true},
        Mount{"smbfs", "//srv/share", true}, Mount{"ext4", "//srv/share", false},
        Mount{"cifs", "/srv/share", false},
        // The automounter's map of hosts, and the cluster types by name alone.
        Mount{"autofs", "-hosts", true}, Mount{"afs", "AFS", true},
        Mount{"ocfs2", "/dev/sdb1", true}, Mount{"gpfs", "gpfs0", true},
        // Local: block devices, memory and FUSE file systems without a host.
        Mount{"ext4", "/dev/vda1", false}, Mount{"tmpfs", "tmpfs", false},
        Mount{"fuse.rclone", "remote", false}, Mount{"overlay", "overlay", false}));

}  // namespace
}  // namespace spt
