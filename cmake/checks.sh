#!/usr/bin/env bash
# Source checks: clang-format is happy, nothing above the platform layer reaches the world (no
# system headers, environment, files or standard streams outside src/platform), and every include
# runs downward: a room includes only itself and the rooms below it.
set -euo pipefail
cd "$(dirname "$0")/.."
fail=0
files=$(git ls-files '*.cpp' '*.h')
if command -v clang-format >/dev/null 2>&1; then
  if ! clang-format --dry-run --Werror $files; then
    echo "clang-format: the files above need formatting (clang-format -i)" >&2
    fail=1
  fi
fi
# The entry (main.cpp and src/driver/entry/, built into the program alone) builds the host and
# writes the streams: it is where the world is reached from above the platform.
above=$(git ls-files 'src/*.cpp' 'src/*.h' |
  grep -v -e '^src/platform/' -e '^src/driver/main.cpp$' -e '^src/driver/entry/' || true)
if [ -n "$above" ]; then
  pattern='getenv|std::cout|std::cerr|printf\(|statvfs|fopen'
  if grep -n -E "$pattern" $above; then
    echo "The lines above reach past the platform layer." >&2
    fail=1
  fi
  # Above the platform a file includes C++'s own headers only, and none of those that reach the
  # world (streams, files, threads, signals, the C library's input and output). No C or system
  # header (<unistd.h>, <sys/...>, <malloc.h>), but one, stated here: command_line.cpp's
  # <getopt.h>, the C library's option parser, which reads only the argument vector it is given
  # and, told so (opterr = 0), prints nothing.
  world='cstdio|iostream|istream|ostream|fstream|filesystem|thread|csignal|cerrno|ctime|clocale|locale|mutex|condition_variable|future|random'
  headers=$(grep -n -o -E '^#include <[^>]+>' $above |
    grep -v -E ':#include <[a-z_]+>$' |
    grep -v -E '^src/driver/command_line\.cpp:[0-9]+:#include <getopt\.h>$' || true)
  worldly=$(grep -n -o -E "^#include <($world)>" $above || true)
  headers=$(printf '%s\n%s' "$headers" "$worldly" | grep -v '^$' || true)
  if [ -n "$headers" ]; then
    printf '%s\n' "$headers"
    echo "The headers above reach past the platform layer: a system header, or a C++ one of the world." >&2
    fail=1
  fi
fi
# The rooms, lowest first, as src/CMakeLists.txt adds them.
rooms=$(sed -n 's/^add_subdirectory(\([a-z]*\))$/\1/p' src/CMakeLists.txt)
rank() {
  local i=0 r
  for r in $rooms; do
    [ "$r" = "$1" ] && { echo $i; return; }
    i=$((i + 1))
  done
  echo -1
}
upward=$(
  for file in $(git ls-files 'src/*/*.cpp' 'src/*/*.h'); do
    room=${file#src/}
    room=${room%%/*}
    own=$(rank "$room")
    grep -n -o -E '^#include "[a-z_]+/[^"]*"' "$file" | while IFS= read -r hit; do
      target=${hit#*\"}
      target=${target%\"}
      theirs=$(rank "${target%%/*}")
      [ "$theirs" -lt 0 ] && continue
      if [ "$theirs" -gt "$own" ]; then
        echo "$file:${hit%%:*}: $room includes $target, a room above it"
      fi
      # The host's and the simulated PC's parts stand behind the seam: reached only from within
      # themselves and from the entry point that builds them.
      case $target in
        platform/host/* | platform/sim/*)
          part=${target#platform/}
          part=${part%%/*}
          case $file in
            src/platform/"$part"/* | src/driver/main.cpp | src/driver/entry/*) ;;
            *) echo "$file:${hit%%:*}: $target is behind the seam" ;;
          esac
          ;;
      esac
    done
  done
)
if [ -n "$upward" ]; then
  echo "$upward"
  echo "The includes above run upward or past the seam (rooms, lowest first: $(echo $rooms))." >&2
  fail=1
fi
exit $fail
