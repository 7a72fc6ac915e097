#!/bin/sh
# Writes cmake/hot_symbols.txt: the functions a release spt runs in its usual modes, as callgrind
# names them, those of every mode first. The link lays them out together, so that a run maps
# a few pages of the program instead of most of it (the kernel maps the pages around each one
# touched, 64 K at a time). Run it after a change that renames or adds code on a run's path:
#
#   make bench            # or any Release tree with -DSPT_TESTS=OFF
#   sh tools/hot-symbols.sh build-bench
#
# Needs valgrind and script(1). Names that no longer exist are only skipped by the link.
set -eu
tree=${1:-build-bench}
spt=$(cd "$tree" && pwd)/spt
[ -x "$spt" ] || { echo "no spt in $tree" >&2; exit 2; }
command -v valgrind >/dev/null || { echo "needs valgrind" >&2; exit 2; }
out=$(cd "$(dirname "$0")/.." && pwd)/cmake/hot_symbols.txt
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
printf 'FI=C\nLA=C\nEX=@\nDE=01\nSC=0\n' > SPACETAB.CTL

# Each process of a run in a file of its own: the file-system helper's code counts too, as a
# helper that shares the program's memory maps its pages in the program's own.
grind() {
  n=$1; shift
  valgrind --tool=callgrind --demangle=no --callgrind-out-file="$work/cg.$n.%p" "$@" >/dev/null 2>&1 || true
}
# The scripted modes and the screen into a pipe, as scripts and the benchmark run them.
grind 1 "$spt" --list </dev/null
grind 2 "$spt" --json </dev/null
grind 3 "$spt" --check </dev/null
echo x | grind 4 "$spt" C:
# The screen in a terminal: the display, the keyboard and the clock.
if command -v script >/dev/null; then
  (sleep 4; printf x) | TERM=xterm-256color timeout 60 script -q -c \
    "valgrind --tool=callgrind --demangle=no --callgrind-out-file=$work/cg.5.%p $spt C:" /dev/null \
    >/dev/null 2>&1 || true
fi

# "fn=(id) name" names a function the first time it appears; "'2" marks a recursion's copies.
# Each run's names, then all of them grouped by the runs that use them: those every run uses
# first, then those of fewer runs, so that each run's code lies together as far as it can.
for f in "$work"/cg.*; do
  sed -n 's/^c\{0,1\}fn=([0-9]*) \(.*\)$/\1/p' "$f" | sed "s/'[0-9]*\$//" | grep -v '^0x' |
    awk '!seen[$0]++' > "$f.names"
done
awk '
  FNR == 1 { run++ }
  !((run, $0) in used) { used[run, $0] = 1; if (!($0 in order)) { order[$0] = ++n; name[n] = $0 }
                         mask[$0] = mask[$0] "," run; count[$0]++ }
  END { for (i = 1; i <= n; i++) { f = name[i]; printf "%d\t%s\t%d\t%s\n", 100 - count[f], mask[f], i, f } }
' "$work"/cg.*.names | sort -t "$(printf '\t')" -k1,1n -k2,2 -k3,3n | cut -f4 > "$work/names"
{
  echo "# The functions spt runs, grouped by the runs that use them (tools/hot-symbols.sh writes it)."
  cat "$work/names"
} > "$out"
echo "$(wc -l < "$work/names") names in $out"
