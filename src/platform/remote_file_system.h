// Whether a mount is a network (remote) file system, by df's rule for --local: its source names a
// host, or its type is one of the cluster file systems. Shared by --list -l, --json -l and
// --check -l, so that the three agree with df and with each other.
#pragma once

#include <string_view>

namespace spt {

/// true for a remote file system: a source that holds ':' (server:/export, [::1]:/x), a "//"
/// source of smbfs, smb3 or cifs, the automounter's "-hosts", or a cluster type (acfs, afs,
/// auristorfs, coda, fhgfs, gpfs, ibrix, ocfs2, vxfs). Everything else is local, FUSE included.
bool isRemoteFileSystem(std::string_view type, std::string_view source);

}  // namespace spt
