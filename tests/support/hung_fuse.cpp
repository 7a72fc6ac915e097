// A test fixture: FUSE file systems that never answer, as a dead network mount does not, or that
// answer every request late, as a distant or busy server does. Mounts one at each directory
// given (in the caller's mount namespace, which should be a private one), says "ready" on
// standard output, and holds them until a signal ends it or its parent ends; ending closes the
// devices, which aborts every question still waiting on them.
//
//   spt_hung_fuse [--read | --delay MS] DIR...
//
// Without --read the device is never read: every question waits for the file system to start,
// a wait a signal can end. With --read the start is answered and every later request is read
// and left unanswered: a question then waits in a way that not even SIGKILL ends. The one
// exception, the access check, is answered "not implemented" (which the kernel then never asks
// again), so that a shell can cd into the mount and leave a program working there.
//
// With --delay each request is answered MS milliseconds after it was read: a directory with space
// figures (4 KiB blocks, 1000 of them, 500 free) that holds one directory, "sub", which holds
// another, and so on; the kernel may keep the names for a minute, the attributes not at all.
#include <fcntl.h>
#include <linux/fuse.h>
#include <poll.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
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

// Answers a request of n bytes read into buffer: only the start and the access check.
void readRequestsFrom(int fd, std::vector<char>& buffer, ssize_t n) {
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

// Reads what the kernel sends on fd; answers only the start and the access check.
void readRequests(int fd, std::vector<char>& buffer) {
  readRequestsFrom(fd, buffer, read(fd, buffer.data(), buffer.size()));
}

using Clock = std::chrono::steady_clock;

// An answer waiting for its time.
struct Late {
  Clock::time_point due;
  int fd;
  std::vector<char> bytes;
};

// The answer to one request of the slow file system; empty for the requests that have none.
std::vector<char> slowAnswer(const fuse_in_header& in, const char* request, size_t size) {
  std::vector<char> out(sizeof(fuse_out_header));
  const auto body = [&](const auto& value) {
    const auto* p = reinterpret_cast<const char*>(&value);
    out.insert(out.end(), p, p + sizeof value);
  };
  fuse_attr attr{};
  attr.ino = in.nodeid;
  attr.mode = 040755;
  attr.nlink = 2;
  attr.blksize = 4096;
  int error = 0;
  switch (in.opcode) {
    case FUSE_GETATTR: {
      fuse_attr_out reply{};
      reply.attr_valid = 0;
      reply.attr = attr;
      body(reply);
      break;
    }
    case FUSE_STATFS: {
      fuse_statfs_out reply{};
      reply.st.blocks = 1000;
      reply.st.bfree = 500;
      reply.st.bavail = 500;
      reply.st.files = 100;
      reply.st.ffree = 50;
      reply.st.bsize = 4096;
      reply.st.frsize = 4096;
      reply.st.namelen = 255;
      body(reply);
      break;
    }
    case FUSE_OPENDIR:
    case FUSE_OPEN:
      body(fuse_open_out{});
      break;
    case FUSE_READDIR:
    case FUSE_READDIRPLUS:
    case FUSE_RELEASEDIR:
    case FUSE_RELEASE:
    case FUSE_FLUSH:
      break;  // an empty directory; nothing to say on a release
    case FUSE_LOOKUP: {
      const char* name = request + sizeof in;
      if (size <= sizeof in || strnlen(name, size - sizeof in) != 3 ||
          std::strcmp(name, "sub") != 0) {
        error = -ENOENT;
        break;
      }
      fuse_entry_out reply{};
      reply.nodeid = in.nodeid + 1;
      reply.generation = 1;
      reply.entry_valid = 60;
      reply.attr_valid = 0;
      reply.attr = attr;
      reply.attr.ino = reply.nodeid;
      body(reply);
      break;
    }
    case FUSE_FORGET:
    case FUSE_BATCH_FORGET:
    case FUSE_INTERRUPT:
      return {};
    default:
      error = -ENOSYS;
  }
  fuse_out_header header{};
  header.len = uint32_t(out.size());
  header.error = error;
  header.unique = in.unique;
  if (error != 0) {
    out.resize(sizeof header);
    header.len = sizeof header;
  }
  std::memcpy(out.data(), &header, sizeof header);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  bool reading = false;
  long delayMs = -1;
  std::vector<std::string> dirs;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--read") == 0) {
      reading = true;
    } else if (std::strcmp(argv[i], "--delay") == 0 && i + 1 < argc) {
      reading = true;
      delayMs = std::strtol(argv[++i], nullptr, 10);
    } else {
      dirs.emplace_back(argv[i]);
    }
  }
  if (dirs.empty()) {
    std::fprintf(stderr, "usage: spt_hung_fuse [--read | --delay MS] DIR...\n");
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
  std::deque<Late> late;
  for (;;) {
    // Without --read nothing is polled for: this only sleeps.
    int wait = -1;
    if (!late.empty()) {
      const auto left =
          std::chrono::ceil<std::chrono::milliseconds>(late.front().due - Clock::now());
      wait = int(std::max<long>(0, long(left.count())));
    }
    if (poll(polled.data(), polled.size(), wait) < 0) {
      if (errno == EINTR) continue;
      return 1;
    }
    while (!late.empty() && Clock::now() >= late.front().due) {
      const Late& answer = late.front();
      if (write(answer.fd, answer.bytes.data(), answer.bytes.size()) < 0 && errno != ENOENT)
        std::perror("spt_hung_fuse: late reply");
      late.pop_front();
    }
    for (size_t i = 0; i < polled.size(); ++i) {
      if (!(polled[i].revents & POLLIN)) continue;
      if (delayMs < 0) {
        readRequests(polled[i].fd, buffer);
        continue;
      }
      const ssize_t n = read(polled[i].fd, buffer.data(), buffer.size());
      if (n < ssize_t(sizeof(fuse_in_header))) continue;
      fuse_in_header in;
      std::memcpy(&in, buffer.data(), sizeof in);
      if (in.opcode == FUSE_INIT) {
        readRequestsFrom(polled[i].fd, buffer, n);
        continue;
      }
      std::vector<char> answer = slowAnswer(in, buffer.data(), size_t(n));
      if (answer.empty()) continue;
      // The same delay for each: answered in the order they came.
      late.push_back(
          {Clock::now() + std::chrono::milliseconds(delayMs), polled[i].fd, std::move(answer)});
    }
  }
}
