#!/usr/bin/env bash
# Builds drask.exe and the test suites with the MinGW-w64 cross compiler and
# runs every test under wine, in a wine prefix that this run creates afresh
# inside build-windows/.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/parallel.sh
bash scripts/install-deps.sh windows

# The same values as the windows preset, for the wine commands run here.
export WINEPREFIX="$PWD/build-windows/wine-prefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
# wine keeps its per-user state under the home directory; CI may not set one.
if [ -z "${HOME:-}" ]; then
  HOME="$(getent passwd "$(id -u)" | cut -d: -f6)"
  export HOME
fi

# A server left over from an earlier run of this prefix goes with it.
if [ -d "$WINEPREFIX" ]; then wineserver -k >/dev/null 2>&1 || true; fi
rm -rf "$WINEPREFIX" "$WINEPREFIX.lock"
mkdir -p "$(dirname "$WINEPREFIX")"
echo "== Making the wine prefix $WINEPREFIX"
wineboot -i >/dev/null 2>&1
wineserver -w
# One server for the whole run, warmed up by one program: without it the
# first program can hang for minutes and each one waits seconds for a server.
wineserver -p
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
wine cmd /c exit

cmake --workflow --preset windows
