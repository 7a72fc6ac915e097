// Shell helpers for the tests that run real programs. popen and a polling wait, nothing clever.
// Never used by the program itself.
#include "support/shell.h"

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

namespace spt::test {

ShellResult shell(const std::string& command) {
  ShellResult result;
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
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  using namespace std::chrono_literals;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(20ms);
  }
  return condition();
}

bool installed(const std::string& program) {
  return shell("command -v " + quote(program) + " >/dev/null").status == 0;
}

std::string sptCommand(const std::string& env, const std::string& arguments) {
  // A UTF-8 locale, whatever the test's own: LC_ALL in env (LC_ALL=C) still wins over it.
  return "env -u SPACETAB -u SPACETAB_MACHINE -u SPACETAB_DRIVES -u SPACETAB_TEST_STALL "
         "-u NO_COLOR -u COLORTERM -u XDG_RUNTIME_DIR -u LC_ALL -u LC_CTYPE LANG=C.UTF-8 " +
         env + " " + quote(SPT_BINARY) + " " + arguments;
}

}  // namespace spt::test
