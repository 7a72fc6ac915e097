// The record of helpers held on file systems that did not answer, in $XDG_RUNTIME_DIR.
#include "platform/host/drives/held_helpers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <sstream>

#include "platform/host/drives/mount_ids.h"
#include "platform/host/shared/small_file.h"

namespace spt::host {
namespace {

// A directory only this user can write to, reached without a symbolic link at its end.
bool safeDirectory(const std::string& dir) {
  struct stat st {};
  if (dir.empty() || dir.front() != '/' || lstat(dir.c_str(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace

std::optional<uint64_t> processStartTime(pid_t pid) {
  const std::optional<std::string> stat =
      readSmallFile("/proc/" + std::to_string(pid) + "/stat", 4096);
  if (!stat) return std::nullopt;
  // After the name in parentheses (which may hold anything): the state, then 18 fields, then
  // the start time.
  const size_t close = stat->rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream fields(stat->substr(close + 1));
  std::string state, skipped;
  fields >> state;
  if (state == "Z" || state == "X") return std::nullopt;
  for (int i = 0; i < 18; ++i)
    fields >> skipped;
  uint64_t start = 0;
  if (!(fields >> start)) return std::nullopt;
  return start;
}

HeldHelpers::HeldHelpers(std::optional<std::string> runtimeDirectory) {
  if (runtimeDirectory && safeDirectory(*runtimeDirectory))
    path_ = *runtimeDirectory + "/" + kFileName;
}

const std::vector<HeldHelpers::Line>& HeldHelpers::live() {
  if (live_) return *live_;
  live_.emplace();
  if (!path_) return *live_;
  const std::optional<std::string> text = readSmallFile(*path_, kMostLines * 64);
  if (!text) return *live_;
  std::istringstream lines(*text);
  for (std::string line; std::getline(lines, line);) {
    Line l;
    std::istringstream fields(line);
    if (!(fields >> l.pid >> l.start >> l.mount) || l.pid <= 0 || l.mount == 0) continue;
    if (processStartTime(l.pid) == l.start) live_->push_back(l);
  }
  return *live_;
}

bool HeldHelpers::held(uint64_t mount) {
  if (!path_ || mount == 0) return false;
  const auto& lines = live();
  return std::any_of(lines.begin(), lines.end(), [&](const Line& l) { return l.mount == mount; });
}

void HeldHelpers::leave(const std::vector<std::pair<pid_t, uint64_t>>& helpers) {
  if (!path_ || helpers.empty()) return;
  std::vector<Line> lines;
  for (const Line& l : live())
    if (processStartTime(l.pid) == l.start) lines.push_back(l);
  for (const auto& [pid, mount] : helpers) {
    if (mount == 0 || mount == kMountGone) continue;
    if (const std::optional<uint64_t> start = processStartTime(pid))
      lines.push_back({pid, *start, mount});
  }
  if (lines.size() > kMostLines) lines.erase(lines.begin(), lines.end() - kMostLines);
  if (lines.empty()) {
    unlink(path_->c_str());
    return;
  }
  std::string text;
  for (const Line& l : lines)
    text += std::to_string(l.pid) + " " + std::to_string(l.start) + " " + std::to_string(l.mount) +
            "\n";
  // Written beside it and renamed over it, so that a run reading it meanwhile finds it whole.
  const std::string temporary = *path_ + "." + std::to_string(getpid());
  const int fd =
      open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return;
  const bool written = write(fd, text.data(), text.size()) == ssize_t(text.size());
  close(fd);
  if (!written || rename(temporary.c_str(), path_->c_str()) != 0) unlink(temporary.c_str());
  live_ = std::move(lines);
}

}  // namespace spt::host
