// Hung FUSE mounts around a shell command.
#include "support/hung_mounts.h"

#include <unistd.h>

#include "support/shell.h"

namespace spt::test {

std::optional<std::string> whyNoHungMounts() {
  if (geteuid() != 0) return "needs root";
  if (!installed("unshare")) return "needs unshare";
  if (access("/dev/fuse", R_OK | W_OK) != 0) return "needs /dev/fuse";
  return std::nullopt;
}

namespace {

std::string fixtureOption(Hang hang) {
  switch (hang) {
    case Hang::kNeverRead:
      return "";
    case Hang::kReadNeverAnswered:
      return " --read";
    case Hang::kAnswersLate:
      return " --delay " + std::to_string(kLateAnswerMs);
    case Hang::kAnswersAfterBound:
      return " --delay " + std::to_string(kAnswerAfterBoundMs);
  }
  return "";
}

}  // namespace

std::string withHungMounts(const std::vector<std::string>& dirs, Hang hang,
                           const std::string& command) {
  std::string words;
  for (const std::string& dir : dirs)
    words += " " + quote(dir);
  const std::string ready = "\"$tmp/ready\"";
  const std::string script =
      "tmp=$(mktemp -d) || exit 125\n"
      "mkdir -p" +
      words + " || exit 125\n" + quote(SPT_HUNG_FUSE) + fixtureOption(hang) + words + " >" + ready +
      " &\n" +
      "fixture=$!\n"
      "n=0; until [ -s " +
      ready +
      " ] || [ $n -ge 200 ]; do sleep 0.05; n=$((n+1)); done\n"
      "if ! [ -s " +
      ready + " ]; then kill $fixture; rm -rf \"$tmp\"; exit 125; fi\n" + command + "\n" +
      "status=$?\n"
      "kill $fixture; wait $fixture 2>/dev/null; rm -rf \"$tmp\"\n"
      "exit $status\n";
  return "unshare -m --propagation private sh -c " + quote(script);
}

}  // namespace spt::test
