// A test driver for the terminal: fills the video memory with every glyph and attribute, shows
// it on standard output and logs each key to a file, for the tests that run it inside tmux.
// Keys: "x" ends it, "r" rotates row 25 like the banner, "b" beeps; every key is logged. With
// "job" after the log file it first makes itself a foreground job, as a job-control shell would,
// so that Ctrl-Z can stop it (a process group that is orphaned is never stopped).
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/host/terminal/signals.h"
#include "platform/host/terminal/terminal.h"
#include "platform/video_memory.h"

namespace {

void append(int fd, const std::string& line) {
  const std::string text = line + "\n";
  if (write(fd, text.data(), text.size()) < 0) _exit(2);
}

// The terminal's foreground process group made this one (SIGTTOU ignored meanwhile, since the
// call is made from outside the foreground).
void takeForeground(pid_t group) {
  signal(SIGTTOU, SIG_IGN);
  tcsetpgrp(0, group);
  signal(SIGTTOU, SIG_DFL);
}

}  // namespace

int main(int argc, char** argv) {
  using spt::VideoMemory;
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s KEYLOG [job]\n", argv[0]);
    return 2;
  }
  const bool job = argc > 2 && std::string(argv[2]) == "job";
  const pid_t shellGroup = getpgrp();
  if (job) {
    setpgid(0, 0);
    takeForeground(getpgrp());
  }
  spt::host::SignalThread signals;
  const int log = open(argv[1], O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0644);
  if (log < 0) return 2;

  VideoMemory video;
  for (int i = 0; i < VideoMemory::kCells; ++i)
    video.store(i, uint8_t(i & 0xFF), uint8_t((i * 7 + i / 256) & 0xFF));
  video.setCursor({12, 40, true});

  spt::host::HostTerminal terminal(video, spt::host::HostTerminal::fromEnvironment());
  signals.attach(&terminal);
  append(log, "pid " + std::to_string(getpid()) + " colour " + (terminal.colour() ? "1" : "0"));

  while (terminal.keyboard().waitForKey()) {
    const std::string key = terminal.keyboard().pollKey();
    std::string line = "key";
    for (char c : key) {
      char hex[4];
      std::snprintf(hex, sizeof hex, " %02X", unsigned(uint8_t(c)));
      line += hex;
    }
    append(log, line);
    if (key == "x") break;
    if (key == "b") terminal.beep();
    if (key == "r") {  // every cell of row 25 takes its right neighbour's, the first goes last
      const int first = VideoMemory::indexOf(VideoMemory::kRows, 1);
      const VideoMemory::Cell wrap = video.load(first);
      for (int i = first; i < VideoMemory::kCells - 1; ++i)
        video.store(i, video.load(i + 1).character, video.load(i + 1).attribute);
      video.store(VideoMemory::kCells - 1, wrap.character, wrap.attribute);
    }
  }
  video.setCursor({24, 1, true});
  terminal.close();
  signals.attach(nullptr);
  if (job) takeForeground(shellGroup);
  append(log, "closed");
  return 0;
}
