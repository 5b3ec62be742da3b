#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, ASan+UBSan) and runs each one
# briefly on its generated seeds and the committed regression inputs.
#   scripts/fuzz-smoke.sh            every target for 5 seconds
#   FUZZ_SECONDS=600 scripts/fuzz-smoke.sh [TARGET...]   longer runs
# New inputs go to build-fuzz/corpus/<target>; a crash leaves its input in
# build-fuzz/findings/ and fails the script. Every input kept in
# fuzz/regressions/<target>/ is replayed first. The targets keep the files
# an input becomes on the platform seam's in-memory system: an execution
# writes no file of its own.
set -euo pipefail
shopt -s nullglob
cd "$(dirname "$0")/.."
. scripts/parallel.sh
DRASK_FUZZ_DEPS=1 bash scripts/install-deps.sh
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz >/dev/null

# Every path the targets get is absolute.
root=$(pwd)
out=$root/build-fuzz
seconds=${FUZZ_SECONDS:-5}
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(ship_file spec_files messages settings whole_run journal)
mkdir -p "$out/findings"
for t in "${targets[@]}"; do
  corpus=$out/corpus/$t
  mkdir -p "$corpus"
  regressions=()
  [ -d "fuzz/regressions/$t" ] && regressions=("$root/fuzz/regressions/$t"/*)
  if [ ${#regressions[@]} -gt 0 ]; then
    echo "== fuzz_$t: replaying ${#regressions[@]} regression inputs"
    "$out/fuzz/fuzz_$t" "${regressions[@]}" 2>"$out/findings/$t-replay.log" ||
      { cat "$out/findings/$t-replay.log"; exit 1; }
  fi
  echo "== fuzz_$t: ${seconds}s"
  if ! "$out/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -artifact_prefix="$out/findings/$t-" -print_final_stats=1 \
      "$corpus" "$out/fuzz-seeds/$t" 2>"$out/findings/$t.log"; then
    tail -40 "$out/findings/$t.log"
    exit 1
  fi
  grep -E '^stat::number_of_executed_units' "$out/findings/$t.log" | sed 's/^/   /'
done
