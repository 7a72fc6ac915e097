#!/bin/sh
# `make bench`: the real spt against the floor program, df -h, duf and dfc in one table, then
# Google Benchmark figures for the hot paths. duf and dfc are measured where they are installed
# and skipped with a message otherwise. Needs no terminal: the terminal figures come from a
# pseudo-terminal.
# Usage: run-bench.sh SPT RUNS_BENCH HOT_PATHS_BENCH SAMPLE_CTL FLOOR SPAWN
set -u
spt=$1 runs=$2 hot=$3 sample=$4 floor=$5 spawn=$6

set --
for tool in duf dfc; do
  if command -v "$tool" >/dev/null 2>&1; then
    set -- "$@" --"$tool" "$tool"
  else
    set -- "$@" --no-"$tool" "not installed"
  fi
done

"$runs" --spt "$spt" --floor "$floor" --spawn "$spawn" --sample "$sample" "$@" || exit 1
echo
echo "Hot paths (Google Benchmark):"
"$hot" --benchmark_min_time=0.2 || exit 1
