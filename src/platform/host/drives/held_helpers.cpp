// The record of helpers held on file systems that did not answer, in $XDG_RUNTIME_DIR.
#include "platform/host/drives/held_helpers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <string_view>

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

// The words of a line, split at blanks. Read without streams: the first stream of a run builds
// the C++ locale, whose code would be linked into the program and take its memory.
std::vector<std::string_view> wordsOf(std::string_view text) {
  std::vector<std::string_view> words;
  size_t at = 0;
  while ((at = text.find_first_not_of(" \t\n", at)) != std::string_view::npos) {
    const size_t end = std::min(text.find_first_of(" \t\n", at), text.size());
    words.push_back(text.substr(at, end - at));
    at = end;
  }
  return words;
}

// A whole word as a number; nullopt for anything else.
template <typename Number>
std::optional<Number> numberOf(std::string_view word) {
  Number n{};
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), n);
  if (error != std::errc() || end != word.data() + word.size()) return std::nullopt;
  return n;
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
  const std::vector<std::string_view> fields = wordsOf(std::string_view(*stat).substr(close + 1));
  if (fields.size() < 20 || fields[0] == "Z" || fields[0] == "X") return std::nullopt;
  return numberOf<uint64_t>(fields[19]);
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
  for (std::string_view rest = *text; !rest.empty();) {
    const size_t end = std::min(rest.find('\n'), rest.size());
    const std::vector<std::string_view> fields = wordsOf(rest.substr(0, end));
    rest.remove_prefix(std::min(end + 1, rest.size()));
    if (fields.size() < 3) continue;
    const auto pid = numberOf<pid_t>(fields[0]);
    const auto start = numberOf<uint64_t>(fields[1]);
    const auto mount = numberOf<uint64_t>(fields[2]);
    if (!pid || !start || !mount || *pid <= 0 || *mount == 0) continue;
    const Line l{*pid, *start, *mount};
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
