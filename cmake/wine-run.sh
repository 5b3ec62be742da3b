#!/usr/bin/env bash
# Runs a Windows program of the cross build under wine: the emulator of the
# MinGW toolchain, used for the tests, their discovery and the build steps
# that run a program of the build.
#
# WINEPREFIX must name a prefix of this build's own (the windows preset sets
# one inside build-windows); it is made here on first use. Without a running
# wine server every program waits seconds for one to start, so one is kept
# for a minute after the last program ends; scripts/test-windows.sh starts
# one for the whole test run instead.
set -euo pipefail

if [ -z "${WINEPREFIX:-}" ]; then
  echo "wine-run.sh: WINEPREFIX is not set" >&2
  exit 2
fi
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"

# A step that fails says which one on standard error: the programs' own
# messages go nowhere here, and a test that ends without a word cannot be
# told from one that never started.
failed() {
  echo "wine-run.sh: $* failed with status $?, so the program was not started" >&2
  exit 1
}

mkdir -p "$(dirname "$WINEPREFIX")"
(
  flock 9 || failed flock
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    wineboot -i </dev/null >/dev/null 2>&1 9>&- || failed wineboot -i
    wineserver -w 9>&- || failed wineserver -w
  fi
  # A server that starts also starts wine's background services, and these
  # keep the standard output and error of the program that caused them open
  # until the server ends: a caller reading to the end of the output would
  # wait that long. So the server is started here, and its services by a
  # program of its own, with nothing of the caller's open. Starting fails
  # harmlessly when a server is already running.
  if wineserver -p60 </dev/null >/dev/null 2>&1 9>&-; then
    wine cmd /c exit </dev/null >/dev/null 2>&1 9>&- || failed wine cmd /c exit
  fi
) 9>"$WINEPREFIX.lock" || exit $?

# Listing a suite's tests (ctest does it before it runs them) is tried up to
# three times: a wine that fails to start a program under load ends it with
# a status and no output, and would otherwise leave the suite unlisted. Each
# failed try says so on standard error, so a listing that fails for good
# names the program, its status and what it printed.
#
# A test is started again, up to three times, only when it never began: it
# failed without the line GoogleTest prints before the first test of a
# filter. A test that began is never run twice: a test that fails must fail.
for arg in "$@"; do
  case "$arg" in
    --gtest_filter=*) ;;
    *) continue ;;
  esac
  output=$(mktemp)
  trap 'rm -f "$output"' EXIT
  for try in 1 2 3; do
    status=0
    wine "$@" >"$output" 2>&1 || status=$?
    if [ "$status" -eq 0 ] || grep -q '^Note: Google Test filter = ' "$output"; then
      cat "$output"
      exit "$status"
    fi
    echo "wine-run.sh: $1 (try $try of 3) ended with status $status before its first test, with $(wc -c <"$output") bytes of output" >&2
    sleep "$try"
  done
  cat "$output"
  exit "$status"
done

for arg in "$@"; do
  [ "$arg" = --gtest_list_tests ] || continue
  listing=$(mktemp)
  trap 'rm -f "$listing"' EXIT
  for try in 1 2 3; do
    status=0
    wine "$@" >"$listing" || status=$?
    if [ "$status" -eq 0 ] && [ -s "$listing" ]; then
      cat "$listing"
      exit 0
    fi
    echo "wine-run.sh: listing the tests of $1 (try $try of 3) ended with status $status and $(wc -c <"$listing") bytes of output" >&2
    sleep "$try"
  done
  cat "$listing"
  exit $((status == 0 ? 1 : status))
done

exec wine "$@"
