#!/usr/bin/env bash
# Makes docs/screenshot.png: spt run in a real xterm (80 x 25, DejaVu Sans Mono, the VGA palette)
# under Xvfb, on the simulated PC of tools/screenshot.pc, captured from the X server.
# Usage: tools/screenshot.sh [OUTPUT.png]   (SPT=path/to/spt to take another binary)
#
# The picture is the same on every run: the profile fixes the machine, the drives, the date and
# the time of day, and the control file below sets the banner's step to 99 ticks (about 5.4 s),
# so the capture, taken a fixed time after spt starts, finds the clock at 1:00:58pm and the
# banner at its first step. As root the script installs what it needs from Debian's archive;
# otherwise it says what to install.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
output=${1:-docs/screenshot.png}
case $output in /*) ;; *) output=$root/$output ;; esac

# What the capture needs: an X server without a screen, a terminal, ImageMagick, the font.
sh cmake/prereqs.sh xvfb xterm imagemagick fonts-dejavu-core

spt=${SPT:-}
if [ -z "$spt" ]; then
  make --no-print-directory all >/dev/null
  spt=$root/build/spt
fi
case $spt in /*) ;; *) spt=$root/$spt ;; esac
if [ ! -x "$spt" ]; then
  echo "screenshot: no spt binary found (build it with make, or set SPT)" >&2
  exit 1
fi

work=$(mktemp -d)
xvfb_pid=""
xterm_pid=""
finish() {
  [ -n "$xterm_pid" ] && kill "$xterm_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap finish EXIT

# The control file: a range of three drives in the default colours and borders, the mouse probe
# on, and a slow banner so that it holds still for the capture.
printf '%s\r\n' 'FI=C' 'LA=E' 'EX=@' 'BO=1' 'MO=Y' 'DE=99' 'END' >"$work/SPACETAB.CTL"

# Xvfb picks a free display and writes its number to fd 3 once it accepts clients.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 100); do
  [ -s "$work/display" ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || { cat "$work/xvfb.log" >&2; exit 1; }
  sleep 0.1
done
[ -s "$work/display" ] || { echo "screenshot: Xvfb did not start" >&2; exit 1; }
export DISPLAY=:$(head -n 1 "$work/display")

# The VGA's sixteen colours, as the PC showed them (brown, not dark yellow), in the terminal's
# order of colour numbers: black, red, green, yellow, blue, magenta, cyan, white, then bright.
vga=(000000 AA0000 00AA00 AA5500 0000AA AA00AA 00AAAA AAAAAA
  555555 FF5555 55FF55 FFFF55 5555FF FF55FF 55FFFF FFFFFF)
resources=()
for i in "${!vga[@]}"; do
  resources+=(-xrm "XTerm*color$i: #${vga[$i]}")
done

# Inside the terminal: note the window and the start, then become spt. The variables that
# change what spt draws are unset so that nothing of the user's setup leaks in. Blinking text
# is shown bold (a capture could catch it switched off); xterm draws the box characters
# itself, so that the frames join from cell to cell.
cat >"$work/run.sh" <<'EOF'
#!/bin/sh
echo "$WINDOWID" >"$SHOT_DIR/window.tmp" && mv "$SHOT_DIR/window.tmp" "$SHOT_DIR/window"
cd "$SHOT_DIR" || exit 1
exec "$SHOT_SPT"
EOF
chmod +x "$work/run.sh"

env -u NO_COLOR -u COLORTERM -u SPACETAB -u SPACETAB_DRIVES \
  LC_ALL=C.UTF-8 SHOT_DIR="$work" SHOT_SPT="$spt" \
  SPACETAB_MACHINE="$root/tools/screenshot.pc" \
  xterm -u8 -geometry 80x25+0+0 -fa 'DejaVu Sans Mono' -fs 14 -bg black -fg '#AAAAAA' \
  -b 0 +sb -bc -xrm 'XTerm*showBlinkAsBold: true' -xrm 'XTerm*cursorBlink: false' \
  -xrm 'XTerm*forceBoxChars: true' \
  "${resources[@]}" -title spt -e "$work/run.sh" >"$work/xterm.log" 2>&1 &
xterm_pid=$!

for _ in $(seq 100); do
  [ -s "$work/window" ] && break
  kill -0 "$xterm_pid" 2>/dev/null || { cat "$work/xterm.log" >&2; exit 1; }
  sleep 0.1
done
[ -s "$work/window" ] || { echo "screenshot: xterm did not start" >&2; exit 1; }
window=$(cat "$work/window")

# 2.9 s after the start: the clock has shown 1:00:58pm since about 2.5 s and keeps it until
# about 3.5 s; the banner's second step comes at about 5.4 s.
sleep 2.9
mkdir -p "$(dirname "$output")"
# No time stamps in the file, so that the same screen gives the same bytes.
import -window "$window" -strip -define png:exclude-chunks=date,time "$output"
echo "screenshot: $output ($(identify -format '%w x %h' "$output"))"
