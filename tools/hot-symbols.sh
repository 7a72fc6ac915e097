#!/bin/sh
# Writes cmake/hot_symbols.txt: the functions a release spt runs in its usual modes, as callgrind
# names them, grouped by the modes that run them, and the constants they read. The link lays them
# out together, so that a run maps a few pages of the program instead of most of it (the kernel maps the pages around each one
# touched, 64 K at a time). Run it after a change that renames or adds code on a run's path:
#
#   make bench            # or any Release tree with -DSPT_TESTS=OFF
#   sh tools/hot-symbols.sh build-bench
#
# Needs valgrind, script(1), gdb and python3 (perf and cmake too for the pass of real runs). Names that no longer exist are only skipped by the link.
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

# The symbols of the given nm types that addresses fall in, each once, in the order first met;
# both the data pass and the pass of real runs' page faults name addresses with it (python finds
# it in the working directory, $work).
cat > "$work/symbols.py" <<'PY'
import bisect, subprocess
def names(spt, types, addresses):
    symbols = []
    for line in subprocess.run(["nm", "-n", "-S", spt], capture_output=True, text=True).stdout.splitlines():
        f = line.split()
        if len(f) == 4 and f[2] in types:
            symbols.append((int(f[0], 16), int(f[1], 16), f[3]))
    starts = [s[0] for s in symbols]
    seen = {}
    for address in addresses:
        i = bisect.bisect_right(starts, address) - 1
        if i >= 0 and address < symbols[i][0] + symbols[i][1]:
            seen.setdefault(symbols[i][2], None)
    return list(seen)
PY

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

# The read-only data the same runs read (tables, the C library's own), by lackey's trace of
# every load, named by the symbols they lie in: laid out together too, they map a few pages of
# the program's constants instead of all of them.
if command -v python3 >/dev/null; then
  mode=0
  for args in --list --json --check C:; do
    mode=$((mode + 1))
    echo x | valgrind --tool=lackey --trace-mem=yes --log-file="$work/lackey.log" \
      "$spt" $args >/dev/null 2>&1 || true
    python3 - "$spt" "$work/lackey.log" > "$work/data.$mode.names" <<'PY'
import sys
from symbols import names
spt, log = sys.argv[1], sys.argv[2]
def loads():
    with open(log, errors="replace") as trace:
        for line in trace:
            if line[:2] in (" L", " M", " S"):
                yield int(line[3:].split(",")[0], 16)
print("\n".join(names(spt, "rRdDbB", loads())))
PY
  done
fi

# "fn=(id) name" names a function the first time it appears; "'2" marks a recursion's copies.
# Grouped by the modes that run them (a mode's helper counts as its own): those of every mode
# first, then those all three scripted modes share, then in a ring that keeps each scripted
# mode's code together (--list and --json, --list, --list and --check, --check, --check and
# --json, --json), those the screen shares with them next, the screen's own last.
for f in "$work"/cg.*; do
  sed -n 's/^c\{0,1\}fn=([0-9]*) \(.*\)$/\1/p' "$f" | sed "s/'[0-9]*\$//" | grep -v '^0x' |
    awk '!seen[$0]++' > "$f.names"
done
group='
  FNR == 1 { file = FILENAME; sub(/.*\//, "", file); split(file, part, "."); mode = part[2] == 5 ? 4 : part[2] }
  { if (!($0 in order)) { order[$0] = ++n; name[n] = $0 } in_mode[$0, mode] = 1 }
  END {
    rank["1234"] = 0; rank["123"] = 1; rank["12"] = 2; rank["1"] = 3; rank["13"] = 4
    rank["3"] = 5; rank["23"] = 6; rank["2"] = 7
    rank["124"] = 8; rank["14"] = 9; rank["134"] = 10; rank["34"] = 11; rank["234"] = 12
    rank["24"] = 13; rank["4"] = 14
    for (i = 1; i <= n; i++) {
      f = name[i]; key = ""
      for (m = 1; m <= 4; m++) if ((f, m) in in_mode) key = key m
      printf "%d\t%d\t%s\n", rank[key], i, f
    }
  }
'
awk "$group" "$work"/cg.*.names | sort -t "$(printf '\t')" -k1,1n -k2,2n | cut -f3 > "$work/names"
# The constants the same way, each mode's from its own trace.
: > "$work/data"
set -- "$work"/data.*.names
if [ -e "$1" ]; then
  awk "$group" "$@" | sort -t "$(printf '\t')" -k1,1n -k2,2n | cut -f3 > "$work/data"
fi
# The string functions the C library picks for this processor when the program starts: under
# valgrind it picks others. Read from their slots once the program has reached main.
: > "$work/ifuncs"
if command -v gdb >/dev/null && command -v readelf >/dev/null; then
  {
    echo "set pagination off"
    echo "break main"
    echo "run --version >/dev/null"
    readelf -rW "$spt" | awk '/IRELATIV/ { print "x/a 0x" $1 }'
    echo "kill"
  } > "$work/ifuncs.gdb"
  gdb -q -batch -x "$work/ifuncs.gdb" "$spt" 2>/dev/null |
    sed -n 's/^0x[0-9a-f]*:[[:space:]]*0x[0-9a-f]* <\([^>+]*\)>$/\1/p' > "$work/ifuncs"
fi
{
  echo "# The functions spt runs, grouped by the modes that run them (tools/hot-symbols.sh writes it)."
  cat "$work/ifuncs" "$work/names" "$work/data" 2>/dev/null | awk 'NF && !seen[$0]++'
} > "$out"
echo "$(wc -l < "$work/names") names in $out"

# What valgrind's runs do not show: start-up code it runs its own way (the C runtime's
# frame_dummy, _dl_new_object), the helper's __clone, and paths that differ under it (the sort of
# unique mount IDs). Each of those lies among the cold code and maps a 64 K window of it of its
# own. So the program is linked with the list, run for real under perf counting its page faults,
# and each function or constant of the program a fault lands in that the list lacks is added;
# again, as a fault maps the window around it and hides the next one there, until none is new.
if command -v perf >/dev/null && command -v python3 >/dev/null && command -v cmake >/dev/null; then
  round=0
  while [ $round -lt 12 ]; do
    round=$((round + 1))
    cmake --build "$(dirname "$spt")" --target spt >/dev/null || break
    : > "$work/faults"
    # In this environment and in the benchmark's (only PATH and HOME: the C locale).
    for args in --list --json --check C: -l--list -l--json -l--check -lC:; do
      clean=${args#-l}
      set --
      [ "$clean" != "$args" ] && set -- env -i PATH="$PATH" HOME="$HOME"
      echo x | perf record -q -o "$work/pf.data" -e page-faults -c 1 -d "$@" "$spt" "$clean" \
        >/dev/null 2>&1 || true
      perf script -i "$work/pf.data" -F addr 2>/dev/null >> "$work/faults" || true
    done
    added=$(python3 - "$spt" "$out" "$work/faults" <<'PY'
import sys
from symbols import names
spt, listed, faults = sys.argv[1:4]
def addresses():
    for line in open(faults):
        try:
            yield int(line.split()[0], 16)
        except (IndexError, ValueError):
            continue
have = set(l.strip() for l in open(listed))
new = [name for name in names(spt, "tTwWrR", addresses()) if name not in have]
with open(listed, "a") as out:
    for name in new:
        out.write(name + "\n")
print(len(new))
PY
)
    [ "$added" = 0 ] && break
    echo "$added more from real runs' page faults"
  done
fi
