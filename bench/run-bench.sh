#!/bin/sh
# `make bench`: the real spt against the floor program, df -h, duf and dfc in one table, then
# Google Benchmark figures for the hot paths. As root, installs duf and dfc from the Debian
# archive when they are missing; skips each with a message otherwise. Needs no terminal: the
# terminal figures come from a pseudo-terminal.
# Usage: run-bench.sh SPT RUNS_BENCH HOT_PATHS_BENCH SAMPLE_CTL FLOOR SPAWN
set -u
spt=$1 runs=$2 hot=$3 sample=$4 floor=$5 spawn=$6

set --
for tool in duf dfc; do
  if ! command -v "$tool" >/dev/null 2>&1 && [ "$(id -u)" = 0 ] &&
     command -v apt-get >/dev/null 2>&1; then
    echo "Installing $tool from the Debian archive for the comparison..."
    export DEBIAN_FRONTEND=noninteractive
    apt-get install -y -q --no-install-recommends "$tool" >/dev/null 2>&1 ||
      { apt-get update -q >/dev/null 2>&1 &&
        apt-get install -y -q --no-install-recommends "$tool" >/dev/null 2>&1; }
  fi
  if command -v "$tool" >/dev/null 2>&1; then
    set -- "$@" --"$tool" "$tool"
  elif [ "$(id -u)" = 0 ]; then
    set -- "$@" --no-"$tool" "apt-get could not install it"
  else
    set -- "$@" --no-"$tool" "not installed (run make bench as root, or: sudo apt-get install $tool)"
  fi
done

"$runs" --spt "$spt" --floor "$floor" --spawn "$spawn" --sample "$sample" "$@" || exit 1
echo
echo "Hot paths (Google Benchmark):"
"$hot" --benchmark_min_time=0.2 || exit 1
