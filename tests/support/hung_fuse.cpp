// A test fixture: FUSE file systems that never answer, as a dead network mount does not. Mounts
// one at each directory given (in the caller's mount namespace, which should be a private one),
// says "ready" on standard output, and holds them until a signal ends it or its parent ends;
// ending closes the devices, which aborts every question still waiting on them.
//
//   spt_hung_fuse [--read] DIR...
//
// Without --read the device is never read: every question waits for the file system to start,
// a wait a signal can end. With --read the start is answered and every later request is read
// and left unanswered: a question then waits in a way that not even SIGKILL ends. The one
// exception, the access check, is answered "not implemented" (which the kernel then never asks
// again), so that a shell can cd into the mount and leave a program working there.
#include <fcntl.h>
#include <linux/fuse.h>
#include <poll.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Large enough for any request the kernel sends with the max_write below.
constexpr size_t kRequestRoom = 256 * 1024;
constexpr uint32_t kMaxWrite = 128 * 1024;

void answerInit(int fd, const fuse_in_header& in, const fuse_init_in& init) {
  struct {
    fuse_out_header header;
    fuse_init_out body;
  } reply{};
  reply.header.len = sizeof reply;
  reply.header.unique = in.unique;
  reply.body.major = FUSE_KERNEL_VERSION;
  reply.body.minor =
      init.minor < FUSE_KERNEL_MINOR_VERSION ? init.minor : FUSE_KERNEL_MINOR_VERSION;
  reply.body.max_readahead = init.max_readahead;
  reply.body.max_write = kMaxWrite;
  reply.body.max_background = 16;
  reply.body.congestion_threshold = 12;
  if (write(fd, &reply, sizeof reply) != ssize_t(sizeof reply))
    std::perror("spt_hung_fuse: init reply");
}

void answerNotImplemented(int fd, const fuse_in_header& in) {
  fuse_out_header reply{};
  reply.len = sizeof reply;
  reply.error = -ENOSYS;
  reply.unique = in.unique;
  if (write(fd, &reply, sizeof reply) != ssize_t(sizeof reply))
    std::perror("spt_hung_fuse: access reply");
}

// Reads what the kernel sends on fd; answers only the start and the access check.
void readRequests(int fd, std::vector<char>& buffer) {
  const ssize_t n = read(fd, buffer.data(), buffer.size());
  if (n < ssize_t(sizeof(fuse_in_header))) return;
  fuse_in_header in;
  std::memcpy(&in, buffer.data(), sizeof in);
  if (in.opcode == FUSE_INIT && size_t(n) >= sizeof in + sizeof(fuse_init_in)) {
    fuse_init_in init;
    std::memcpy(&init, buffer.data() + sizeof in, sizeof init);
    answerInit(fd, in, init);
  } else if (in.opcode == FUSE_ACCESS) {
    answerNotImplemented(fd, in);
  }
}

}  // namespace

int main(int argc, char** argv) {
  bool reading = false;
  std::vector<std::string> dirs;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--read") == 0) {
      reading = true;
    } else {
      dirs.emplace_back(argv[i]);
    }
  }
  if (dirs.empty()) {
    std::fprintf(stderr, "usage: spt_hung_fuse [--read] DIR...\n");
    return 2;
  }
  std::vector<pollfd> polled;
  for (const std::string& dir : dirs) {
    const int fd = open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (fd < 0) {
      std::perror("spt_hung_fuse: /dev/fuse");
      return 1;
    }
    const std::string options = "fd=" + std::to_string(fd) +
                                ",rootmode=40000,user_id=" + std::to_string(getuid()) +
                                ",group_id=" + std::to_string(getgid()) + ",allow_other";
    if (mount("spt-hung", dir.c_str(), "fuse.spt-hung", MS_NOSUID | MS_NODEV, options.c_str()) !=
        0) {
      std::fprintf(stderr, "spt_hung_fuse: mount %s: %s\n", dir.c_str(), std::strerror(errno));
      return 1;
    }
    polled.push_back({fd, short(reading ? POLLIN : 0), 0});
  }
  // The shell that started it ends: so does it, and the mounts with it.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() == 1) return 1;
  std::printf("ready\n");
  std::fflush(stdout);

  std::vector<char> buffer(kRequestRoom);
  for (;;) {
    // Without --read nothing is polled for: this only sleeps.
    if (poll(polled.data(), polled.size(), -1) < 0) {
      if (errno == EINTR) continue;
      return 1;
    }
    for (size_t i = 0; i < polled.size(); ++i)
      if (polled[i].revents & POLLIN) readRequests(polled[i].fd, buffer);
  }
}
