#!/usr/bin/env bash
# Runs every fuzz harness of a built fuzz tree for a bounded time, one after the other, and prints
# executions and findings per harness. Exits 1 when any harness found a fault (a crash, a
# sanitizer report, a broken invariant, an input that hangs or eats memory). Writes only in the tree.
#
# Usage: tests/fuzz/run_fuzzers.sh BUILD_DIR [SECONDS_EACH] [HARNESS...]
set -uo pipefail
cd "$(dirname "$0")/../.."

build=${1:?usage: run_fuzzers.sh BUILD_DIR [SECONDS_EACH] [HARNESS...]}
seconds=${2:-60}
shift $(($# < 2 ? $# : 2))
if [ $# -gt 0 ]; then
  names=("$@")
else
  names=()
  for source in tests/fuzz/*_fuzz.cpp; do
    name=$(basename "$source" .cpp)
    names+=("${name%_fuzz}")
  done
fi

# The grown corpus stays in the build tree between runs; the seeds in the repository are only read.
work="$build/fuzz"
mkdir -p "$work/logs" "$work/findings"

failed=0
summary=()
for name in "${names[@]}"; do
  harness="$build/tests/fuzz/${name}_fuzz"
  seeds="tests/fuzz/corpus/$name"
  corpus="$work/corpus/$name"
  log="$work/logs/$name.log"
  if [ ! -x "$harness" ]; then
    echo "fuzz: $harness is not built" >&2
    failed=1
    summary+=("$(printf '%-14s %12s %10s  %s' "$name" "-" "-" "not built")")
    continue
  fi
  mkdir -p "$corpus"
  echo "== fuzz $name for ${seconds}s"
  # -timeout: one input that runs 10 s is a hang; -rss_limit_mb: one that grows past 2 GB a leak
  # of memory. Findings are written as $work/findings/<name>-crash-... and the like.
  "$harness" "$corpus" "$seeds" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$work/findings/$name-" -print_final_stats=1 >"$log" 2>&1
  status=$?
  runs=$(sed -n 's/^Done \([0-9]*\) runs.*/\1/p' "$log" | tail -1)
  [ -z "$runs" ] && runs=$(sed -n 's/^stat::number_of_executed_units: *\([0-9]*\)/\1/p' "$log" | tail -1)
  size=$(sed -n 's/.* corp: \([0-9]*\)\/.*/\1/p' "$log" | tail -1)
  if [ "$status" -eq 0 ]; then
    result="no findings"
  else
    failed=1
    artifact=$(sed -n 's/.*Test unit written to \(.*\)$/\1/p' "$log" | tail -1)
    result="FINDING (exit $status): ${artifact:-see $log}"
    echo "-- $name: the report, from $log:"
    grep -E -m 12 "ERROR|runtime error|fuzz finding|SUMMARY|deadly signal|timeout|out-of-memory" "$log"
    [ -n "$artifact" ] && echo "-- reproduce: $harness $artifact"
  fi
  summary+=("$(printf '%-14s %12s %10s  %s' "$name" "${runs:-?}" "${size:-?}" "$result")")
done

echo
echo "== fuzz summary (${seconds}s each; logs in $work/logs)"
printf '%-14s %12s %10s  %s\n' "harness" "executions" "corpus" "result"
printf '%s\n' "${summary[@]}"
exit $failed
