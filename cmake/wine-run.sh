#!/usr/bin/env bash
# Runs a Windows program of the cross build under wine: the emulator of the
# MinGW toolchain, used for the tests, their discovery and the build steps
# that run a program of the build.
#
# WINEPREFIX must name a prefix of this build's own (the windows preset sets
# one inside build-windows); it is made here on first use. Without a running
# wine server every program waits seconds for one to start, so one is kept
# for a minute after the last program ends; scripts/test-windows.sh starts
# and stops it around the whole test run instead.
set -euo pipefail

if [ -z "${WINEPREFIX:-}" ]; then
  echo "wine-run.sh: WINEPREFIX is not set" >&2
  exit 2
fi
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"

if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  (
    flock 9
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
      wineboot -i >/dev/null 2>&1
      wineserver -w
    fi
  ) 9>"$WINEPREFIX.lock"
fi
wineserver -p60 >/dev/null 2>&1 || true

exec wine "$@"
