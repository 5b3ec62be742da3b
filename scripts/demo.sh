#!/usr/bin/env bash
# Builds Drask, runs it on a fresh copy of the bundled demo game and tells
# what the run changed.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default --target drask drask-changes demo-game >/dev/null

run=build/demo-run
rm -rf "$run"
mkdir -p "$run"
cp -R build/demo-game "$run/before"
cp -R build/demo-game "$run/game"
# Drask reads Drask.ini from, and writes Drask.log to, its working directory.
cp build/demo-game/Drask.ini "$run/"
echo "== Running: (cd $run && drask game)"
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
build/drask-changes "$run/before" "$run/game"
