#!/usr/bin/env bash
# `make run` as on a machine with the build packages alone: a clean clone of HEAD, built and run
# in a private mount namespace where every file of the Debian packages named as arguments is
# hidden. Needs root and unshare, and skips with a message without them; leaves no mount behind.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

if [ "$(id -u)" != 0 ] || ! command -v unshare >/dev/null 2>&1 ||
   ! command -v dpkg-query >/dev/null 2>&1; then
  echo "bare-run skipped: it needs root, unshare and dpkg (a private mount namespace)"
  exit 0
fi

tmp=$(mktemp -d /tmp/spt-bare-run.XXXXXX)
trap 'rm -rf "$tmp"' EXIT

# Every file (not directory) the packages installed, by its path with no symbolic link in it
# (/lib is /usr/lib on merged systems), one a line.
hidden="$tmp/hidden"
: >"$hidden"
for pkg in "$@"; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || continue
  dpkg-query -L "$pkg" | while IFS= read -r path; do
    if [ -d "$path" ] && [ ! -L "$path" ]; then continue; fi
    if [ ! -e "$path" ] && [ ! -L "$path" ]; then continue; fi
    dir=$(readlink -f "$(dirname "$path")")
    echo "$dir/$(basename "$path")"
  done >>"$hidden"
done
sort -u -o "$hidden" "$hidden"

sha=$(git -C "$root" rev-parse HEAD)
git clone -q --no-local "$root" "$tmp/spacetab"
git -C "$tmp/spacetab" checkout -q --detach "$sha"
echo "bare-run: make run from a clean clone of ${sha:0:12}, $(wc -l <"$hidden") files of" \
     "$* hidden"

# In the namespace each top folder that holds such a file (/usr, /etc...) gets an overlay whose
# upper layer, on a tmpfs of the namespace, has a whiteout for each: the files are gone, the rest
# of the folder is as it was.
mkdir "$tmp/layers"
status=0
unshare --mount --propagation private bash -euo pipefail -c '
  layers=$1 hidden=$2 clone=$3
  mount -t tmpfs spt-bare-run "$layers"
  tops=$(sed "s|^/\([^/]*\)/.*|/\1|" "$hidden" | sort -u)
  for top in $tops; do
    mkdir -p "$layers$top/upper" "$layers$top/work"
  done
  while IFS= read -r path; do
    rel=${path#/}; top=/${rel%%/*}
    mkdir -p "$layers$top/upper$(dirname "${path#"$top"}")"
    mknod "$layers$top/upper${path#"$top"}" c 0 0
  done <"$hidden"
  for top in $tops; do
    mount -t overlay spt-bare-run \
      -o "lowerdir=$top,upperdir=$layers$top/upper,workdir=$layers$top/work" "$top"
  done
  while IFS= read -r path; do
    if [ -e "$path" ] || [ -L "$path" ]; then echo "still visible: $path" >&2; exit 1; fi
  done <"$hidden"
  cd "$clone"
  make run </dev/null
' bare-run "$tmp/layers" "$hidden" "$tmp/spacetab" >"$tmp/log" 2>&1 || status=$?
tail -n 40 "$tmp/log"

if [ "$status" != 0 ]; then
  echo "bare-run: make run failed (status $status) without the packages: $*" >&2
  exit 1
fi
# The final screen as text (no terminal here), and make's word on spt's status after it.
if ! grep -q -- '-= SPACETAB =-' "$tmp/log" || ! grep -q '^spt exited with status' "$tmp/log"; then
  echo "bare-run: make run ended without spt's screen" >&2
  exit 1
fi
echo "bare-run: passed"
