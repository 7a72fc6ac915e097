#!/bin/sh
# Makes sure the Debian packages named as arguments are installed: as root it installs the
# missing ones from Debian's archive; otherwise it prints the exact command and stops.
# On a system without dpkg it says nothing and leaves the checks to CMake.
command -v dpkg-query >/dev/null 2>&1 || exit 0
missing=""
for pkg in "$@"; do
  status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null)
  case "$status" in
    *"install ok installed"*) ;;
    *) missing="$missing $pkg" ;;
  esac
done
[ -z "$missing" ] && exit 0
if [ "$(id -u)" = 0 ]; then
  echo "Installing missing build prerequisites:$missing"
  export DEBIAN_FRONTEND=noninteractive
  if ! { apt-get install -y -q --no-install-recommends $missing >/dev/null ||
         { apt-get update -q >/dev/null && apt-get install -y -q --no-install-recommends $missing >/dev/null; }; }; then
    echo "Could not install:$missing" >&2
    echo "Run: apt-get update && apt-get install -y$missing" >&2
    exit 1
  fi
  exit 0
fi
echo "Missing build prerequisites:$missing" >&2
echo "Install them with:" >&2
echo "  sudo apt-get install$missing" >&2
exit 1
