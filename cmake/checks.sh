#!/usr/bin/env bash
# Source checks: clang-format is happy, and nothing above the platform layer reaches the world
# (no system headers, environment, files or standard streams outside src/platform).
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
above=$(git ls-files 'src/*.cpp' 'src/*.h' | grep -v -e '^src/platform/' -e '^src/driver/main.cpp$' || true)
if [ -n "$above" ]; then
  pattern='#include <(sys/|unistd|fcntl|termios|cstdio|iostream|fstream|filesystem)|getenv|std::cout|std::cerr|printf\(|statvfs|fopen'
  if grep -n -E "$pattern" $above; then
    echo "The lines above reach past the platform layer." >&2
    fail=1
  fi
fi
exit $fail
