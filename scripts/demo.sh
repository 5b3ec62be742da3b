#!/usr/bin/env bash
# Builds Drask and drasktool, runs Drask on a fresh copy of the bundled demo
# and tells what the run changed.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/parallel.sh
bash scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default --target drask drasktool drask-changes demo-game >/dev/null

# build/demo-host is laid out as a host's folder: Drask.ini beside the game
# directory game/. Drask reads Drask.ini from, and writes Drask.log to, the
# folder it runs from, so the run starts in a copy of that folder.
run=build/demo-run
rm -rf "$run"
cp -R build/demo-host "$run"
cp -R build/demo-host/game "$run/game-before"
echo "== Running: (cd $run && ../drask game)"
status=0
(cd "$run" && ../drask game) >"$run/console.txt" || status=$?
grep -v '^Debug: ' "$run/console.txt"
echo "   ($(grep -c '^Debug: ' "$run/console.txt") \"Debug: N\" lines, one per ship, left out here)"
echo "   exit status: $status"
echo
echo "== The log, $run/Drask.log:"
cat "$run/Drask.log"
echo
echo "== What changed in the game:"
build/drask-changes "$run/game-before" "$run/game"
