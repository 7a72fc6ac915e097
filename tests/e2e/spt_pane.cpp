// Helpers of the end-to-end fault tests. They run and read the built program; they know its
// screen only as text.
#include "e2e/spt_pane.h"

#include <sys/statvfs.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "support/shell.h"

namespace spt::test {

std::string notReady(std::string_view letter) {
  return "Disk in " + std::string(letter) + ": Drive is Not Ready or Disk I/O Error";
}

bool SptPane::run(int rows, int columns, const std::string& workDir, const std::string& env,
                  const std::string& arguments, const std::string& redirections) {
  // A small shell records its pid and becomes spt, which so keeps the pid and the pane; spt's
  // own status is kept apart from that of a pipe it writes into. The shell's own note of an end
  // by signal ("Terminated") is no part of spt's standard error and goes nowhere.
  const std::string becomeSpt =
      "sh -c " +
      quote(std::string(hangupsIgnored_ ? "trap '' HUP; " : "") + "echo $$ > " +
            quote(dir().path("pid")) + "; exec \"$0\" \"$@\" 2> " + quote(dir().path("stderr"))) +
      " " + sptCommand(env + " SPT_E2E_RUN=" + quote(dir().root()), arguments);
  return start(rows, columns,
               "cd " + quote(workDir) + " && { { " + becomeSpt + "; } 2>/dev/null; echo $? > " +
                   quote(dir().path("spt-status")) + "; } " + redirections);
}

int SptPane::status(std::chrono::milliseconds limit) const {
  if (!eventually([&] { return ended(); }, limit)) return -1;
  return std::atoi(file("spt-status").c_str());
}

int SptPane::pid() const {
  int pid = 0;
  eventually([&] {
    pid = std::atoi(file("pid").c_str());
    return pid > 0;
  });
  return pid;
}

void SptPane::signal(const std::string& name) const {
  shell("kill -" + name + " " + std::to_string(pid()));
}

std::vector<int> SptPane::leftovers() const {
  const std::string mark = "SPT_E2E_RUN=" + dir().root() + std::string(1, '\0');
  std::vector<int> pids;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    // The environment as the process started; a zombie's reads empty.
    if (readFile(entry.path() / "environ").find(mark) != std::string::npos)
      pids.push_back(std::atoi(name.c_str()));
  }
  return pids;
}

bool SptPane::gone() const {
  const std::string stat = readFile("/proc/" + std::to_string(pid()) + "/stat");
  const size_t end = stat.rfind(')');
  return stat.empty() ||
         (end != std::string::npos && stat.size() > end + 2 && stat[end + 2] == 'Z');
}

bool BashPane::start(int rows, int columns, const std::string& home) {
  return Tmux::start(rows, columns,
                     "env -i PATH=\"$PATH\" HOME=" + quote(home) +
                         " TERM=tmux-256color PS1='$ ' bash --norc --noprofile -i",
                     false) &&
         eventually([&] { return shows("$"); });
}

void BashPane::type(const std::string& line) const {
  sendKeys("-l " + quote(line));
  sendKeys("Enter");
}

int statusOfFreeSpace(const std::string& path) {
  struct statvfs figures {};
  if (statvfs(path.c_str(), &figures) != 0) return -1;
  const unsigned long long bytes =
      static_cast<unsigned long long>(figures.f_bavail) * figures.f_frsize;
  const unsigned long long code = bytes / 1000;
  return code < 1 ? 1 : code > 255 ? 255 : int(code);
}

::testing::AssertionResult isStatusOfFreeSpace(int status, const std::string& path, int before) {
  const int after = statusOfFreeSpace(path);
  if (before == after && status == before) return ::testing::AssertionSuccess();
  // The free space moved while spt ran: any value between the two is right.
  const int low = std::min(before, after), high = std::max(before, after);
  if (before != after && status >= low && status <= high) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "status " << status << ", the free space of " << path << " gives " << before
         << " (before) and " << after << " (after)";
}

std::vector<std::string> withoutClock(std::vector<std::string> rows) {
  constexpr size_t kClockRow = 2, kClockColumn = 41, kClockCells = 10;
  if (rows.size() > kClockRow) {
    std::string& row = rows[kClockRow];
    if (row.size() < kClockColumn + kClockCells) row.resize(kClockColumn + kClockCells, ' ');
    row.replace(kClockColumn, kClockCells, kClockCells, ' ');
  }
  for (std::string& row : rows)
    row.erase(row.find_last_not_of(' ') + 1);
  return rows;
}

std::string cells(const std::string& row, int column, int count) {
  // The byte where the n-th character (0-based) begins: continuation bytes are 10xxxxxx.
  const auto start = [&](int n) {
    size_t at = 0;
    for (int k = 0; k < n && at < row.size(); ++k) {
      ++at;
      while (at < row.size() && (static_cast<unsigned char>(row[at]) & 0xC0) == 0x80)
        ++at;
    }
    return at;
  };
  const size_t from = start(column - 1);
  return row.substr(from, start(column - 1 + count) - from);
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

::testing::AssertionResult isPlainScreen(const std::string& text) {
  int line = 1, characters = 0;
  for (size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte == '\n') {
      if (i > 0 && text[i - 1] == ' ')
        return ::testing::AssertionFailure() << "line " << line << " ends in a blank";
      ++line;
      characters = 0;
      ++i;
      continue;
    }
    if (byte < 0x20 || byte == 0x7F)
      return ::testing::AssertionFailure()
             << "control byte " << int(byte) << " on line " << line << " (an escape sequence?)";
    // The length of the UTF-8 sequence this byte begins, and its continuation bytes.
    const int length = byte < 0x80             ? 1
                       : (byte & 0xE0) == 0xC0 ? 2
                       : (byte & 0xF0) == 0xE0 ? 3
                       : (byte & 0xF8) == 0xF0 ? 4
                                               : 0;
    if (length == 0 || i + size_t(length) > text.size())
      return ::testing::AssertionFailure() << "malformed UTF-8 on line " << line;
    for (int k = 1; k < length; ++k)
      if ((static_cast<unsigned char>(text[i + size_t(k)]) & 0xC0) != 0x80)
        return ::testing::AssertionFailure() << "malformed UTF-8 on line " << line;
    i += size_t(length);
    if (++characters > 80)
      return ::testing::AssertionFailure() << "line " << line << " is over 80 characters";
  }
  if (text.empty() || text.back() != '\n')
    return ::testing::AssertionFailure() << "the last line is not ended";
  if (line - 1 != 25) return ::testing::AssertionFailure() << line - 1 << " lines instead of 25";
  return ::testing::AssertionSuccess();
}

}  // namespace spt::test
