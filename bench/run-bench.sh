#!/bin/sh
# `make bench`: the real spt against df -h and duf, then Google Benchmark figures for the hot
# paths. Installs duf from the Debian archive when it is missing and we are root; skips it with a
# message otherwise. Needs no terminal: the terminal figures come from a pseudo-terminal.
# Usage: run-bench.sh SPT RUNS_BENCH HOT_PATHS_BENCH SAMPLE_CTL
set -u
spt=$1 runs=$2 hot=$3 sample=$4

# duf, for the comparison.
if command -v duf >/dev/null 2>&1; then
  set -- --duf duf
elif [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null 2>&1; then
  echo "Installing duf from the Debian archive for the comparison..."
  export DEBIAN_FRONTEND=noninteractive
  if apt-get install -y -q --no-install-recommends duf >/dev/null 2>&1 ||
     { apt-get update -q >/dev/null 2>&1 &&
       apt-get install -y -q --no-install-recommends duf >/dev/null 2>&1; }; then
    set -- --duf duf
  else
    set -- --no-duf "apt-get could not install it"
  fi
else
  set -- --no-duf "not installed (run make bench as root, or: sudo apt-get install duf)"
fi

"$runs" --spt "$spt" --sample "$sample" "$@" || exit 1
echo
echo "Hot paths (Google Benchmark):"
"$hot" --benchmark_min_time=0.2 || exit 1
