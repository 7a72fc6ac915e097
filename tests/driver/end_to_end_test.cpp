// The real build/spt: in a private tmux server, once on a simulated PC and once on a temporary
// directory of the host, a key ends the banner and the final screen (capture-pane) and the exit
// status are checked; without a terminal, --version, a faulty profile and the final screen as
// text. Waiting here is real (no simulated clock), so the pane is polled with a deadline.
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "driver/texts.h"

namespace spt {
namespace {

using namespace std::chrono_literals;

struct Shell {
  int status = -1;
  std::string output;
};

Shell shell(const std::string& command) {
  Shell result;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return result;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
    result.output.append(buffer, n);
  const int status = pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

std::string quote(std::string_view text) {
  std::string quoted = "'";
  for (char c : text)
    quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool eventually(const std::function<bool()>& condition, std::chrono::seconds limit = 20s) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(50ms);
  }
  return condition();
}

// A temporary directory, removed with everything in it.
class TempDir {
 public:
  TempDir() {
    char dir[] = "/tmp/spt-e2e-XXXXXX";
    if (mkdtemp(dir) == nullptr) std::abort();
    path_ = dir;
  }
  ~TempDir() { shell("rm -rf " + quote(path_)); }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  void write(const std::string& name, const std::string& text) const {
    std::ofstream(path_ + "/" + name) << text;
  }
  std::string read(const std::string& name) const { return readFile(path_ + "/" + name); }

 private:
  std::string path_;
};

// A private tmux server whose one pane runs spt in a temporary directory.
class SptInTmux {
 public:
  SptInTmux() {
    static std::atomic<int> counter{0};
    dir_ = temp_.path();
    socket_ = "spt-e2e-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
    temp_.write("tmux.conf",
                "set -g status off\n"
                "set -g default-shell /bin/sh\n"
                "set -g default-terminal tmux-256color\n");
  }
  ~SptInTmux() { shell(tmux("kill-server")); }

  const std::string& dir() const { return dir_; }
  void write(const std::string& name, const std::string& text) const { temp_.write(name, text); }

  /// Runs spt with the arguments and environment assignments in an 80 x 25 pane, from dir().
  bool start(const std::string& env, const std::string& arguments) {
    const std::string d = quote(dir_);
    const std::string command = "cd " + d + " && env -u SPACETAB -u SPACETAB_MACHINE " +
                                "-u SPACETAB_DRIVES " + env + " " + quote(SPT_BINARY) + " " +
                                arguments + " 2> " + d + "/stderr; echo $? > " + d +
                                "/status; exec sleep 600";
    return shell(tmux("new-session -d -x 80 -y 25 -s t " + quote(command))).status == 0;
  }

  /// The pane's 25 rows as text.
  std::vector<std::string> screen() const {
    std::vector<std::string> rows;
    std::istringstream lines(shell(tmux("capture-pane -t t -p")).output);
    std::string line;
    while (std::getline(lines, line))
      rows.push_back(line);
    rows.resize(25);
    return rows;
  }
  bool shows(std::string_view text) const {
    for (const std::string& row : screen())
      if (row.find(text) != std::string::npos) return true;
    return false;
  }

  void sendKey(const std::string& key) const { shell(tmux("send-keys -t t " + key)); }

  /// spt's exit status once the shell has recorded it; -1 when it never ended.
  int status() const {
    if (!eventually([&] { return !readFile(dir_ + "/status").empty(); })) return -1;
    return std::atoi(readFile(dir_ + "/status").c_str());
  }
  std::string standardError() const { return readFile(dir_ + "/stderr"); }

 private:
  std::string tmux(const std::string& args) const {
    return "env -u TMUX LC_ALL=C.UTF-8 TMUX_TMPDIR=" + quote(dir_) + " tmux -u -L " + socket_ +
           " -f " + quote(dir_ + "/tmux.conf") + " " + args;
  }

  TempDir temp_;
  std::string dir_;
  std::string socket_;
};

// A delay of 20 ticks a banner step: left alone the banner would run for 34 s, longer than the
// wait for the exit status, so a status at all shows that the key ended it.
constexpr std::string_view kSlowBanner = "FI=C\nLA=C\nEX=@\nBO=2\nDE=20\n";

std::string rotated(std::string_view text, size_t times) {
  std::string out(text);
  std::rotate(out.begin(), out.begin() + long(times % out.size()), out.end());
  return out;
}

class EndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (shell("command -v tmux >/dev/null").status != 0) GTEST_SKIP() << "tmux is not installed";
  }

  // Waits for the composed screen and the banner, then ends the banner with a key.
  void endTheBanner(SptInTmux& spt) {
    ASSERT_TRUE(eventually([&] { return spt.shows(texts::kTitle); })) << spt.standardError();
    const std::string bannerStart(texts::kBannerText.substr(1, 20));
    ASSERT_TRUE(eventually([&] { return spt.screen()[24].find(bannerStart) != std::string::npos; }))
        << "no banner";
    spt.sendKey("x");
  }
  // The banner stopped before its last pass.
  static void expectEndedByTheKey(const std::vector<std::string>& rows) {
    EXPECT_EQ(rows[24].find(rotated(texts::kBannerText, 31)), std::string::npos) << rows[24];
  }
};

TEST_F(EndToEnd, OnASimulatedPc) {
  SptInTmux spt;
  spt.write("at.pc",
            "[machine]\ndate = 1989-03-07\n[drive C]\nlabel = ENDTOEND\nsector = 1\n"
            "cluster = 1\ntotal = 200000\navailable = 123456\ndir = \\WORK\n");
  spt.write("SPACETAB.CTL", std::string(kSlowBanner));
  ASSERT_TRUE(spt.start("SPACETAB_MACHINE=" + quote(spt.dir() + "/at.pc"), "c:"));
  endTheBanner(spt);

  EXPECT_EQ(spt.status(), 123) << spt.standardError();
  EXPECT_EQ(spt.standardError(), "");
  const std::vector<std::string> rows = spt.screen();
  expectEndedByTheKey(rows);
  EXPECT_EQ(rows[1].substr(0, 33), " " + std::string(texts::kDistributionNotice));
  EXPECT_EQ(rows[2].substr(0, 33), " Today is Tuesday, March 07, 1989");
  EXPECT_NE(rows[0].find(texts::kTitle), std::string::npos);
  EXPECT_NE(rows[14].find("C:\\WORK"), std::string::npos);
  EXPECT_NE(rows[15].find("ENDTOEND"), std::string::npos);
  EXPECT_NE(rows[5].find("Miscellaneous"), std::string::npos);
  // The clock was switched off before the exit: its cells are blank.
  EXPECT_EQ(rows[2].substr(41, 10), std::string(10, ' '));
}

TEST_F(EndToEnd, OnADirectoryOfTheHost) {
  SptInTmux spt;
  spt.write("SPACETAB.CTL", std::string(kSlowBanner));
  // The exit status the directory's file system gives (it may move while spt runs).
  const auto expected = [&] {
    struct statvfs figures {};
    if (statvfs(spt.dir().c_str(), &figures) != 0) return -1;
    const double bytes = double(figures.f_bavail) * double(figures.f_frsize);
    const double code = bytes / 1000;
    return code < 1 ? 1 : code > 255 ? 255 : int(code);
  };
  const int before = expected();
  ASSERT_TRUE(spt.start("SPACETAB_DRIVES=" + quote("C=" + spt.dir()), ""));
  endTheBanner(spt);

  const int status = spt.status();
  const int after = expected();
  if (before == after) {
    EXPECT_EQ(status, before) << spt.standardError();
  } else {
    EXPECT_GE(status, 1);
    EXPECT_LE(status, 255);
  }
  const std::vector<std::string> rows = spt.screen();
  expectEndedByTheKey(rows);
  EXPECT_EQ(rows[0].substr(0, 56), texts::kUsageLine) << "the current drive, with the hint";
  EXPECT_NE(rows[14].find("C:\\"), std::string::npos);
  EXPECT_NE(rows[15].find("C:"), std::string::npos);
  EXPECT_EQ(rows[2].substr(41, 10), std::string(10, ' '));
}

// The entry point without a terminal: what it prints and the status it ends with.
TEST(EntryPoint, VersionPrintsAndDrawsNothing) {
  const Shell result = shell(quote(SPT_BINARY) + " --version </dev/null");
  EXPECT_EQ(result.output, "-= SPACETAB =- Version 2.01:a\n");
  EXPECT_EQ(result.status, 0);
}

TEST(EntryPoint, AFaultyProfileSaysSoAndDrawsNothing) {
  TempDir dir;
  dir.write("bad.pc", "[machine]\ncpu = 9\n");
  const Shell result = shell("SPACETAB_MACHINE=" + quote(dir.path() + "/bad.pc") + " " +
                             quote(SPT_BINARY) + " </dev/null");
  EXPECT_EQ(result.output, dir.path() + "/bad.pc:2: bad value '9' for cpu: expected 1 to 4\n");
  EXPECT_EQ(result.status, 2);
}

TEST(EntryPoint, WithoutATerminalTheFinalScreenIsText) {
  // Output to a file, input closed: nothing to wait for, the banner runs its 31 short passes,
  // the drive map's complaint goes to standard error and the screen to standard output.
  TempDir dir;
  dir.write("at.pc",
            "[drive C]\nlabel = PIPED\nsector = 1\ncluster = 1\navailable = 42000\n"
            "total = 64000\n");
  dir.write("SPACETAB.CTL", "FI=C\nLA=C\nEX=@\nBO=1\nDE=01\n");
  const Shell result = shell("(cd " + quote(dir.path()) + " && SPACETAB_MACHINE=at.pc " +
                             "SPACETAB_DRIVES='C=/;E=relative' " + quote(SPT_BINARY) +
                             " c: </dev/null >screen.txt 2>stderr.txt)");
  EXPECT_EQ(result.status, 42);
  EXPECT_EQ(dir.read("stderr.txt"),
            "spt: SPACETAB_DRIVES: \"E=relative\" gives no absolute directory (one starting with "
            "/); entry ignored\n");
  std::istringstream lines(dir.read("screen.txt"));
  std::vector<std::string> rows;
  for (std::string line; std::getline(lines, line);)
    rows.push_back(line);
  ASSERT_EQ(rows.size(), 25u);
  EXPECT_NE(rows[0].find(texts::kTitle), std::string::npos);
  EXPECT_NE(rows[15].find("PIPED"), std::string::npos);
  EXPECT_EQ(rows[24], "         " + rotated(texts::kBannerText, 31));
}

}  // namespace
}  // namespace spt
