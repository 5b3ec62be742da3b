#!/usr/bin/env bash
# scripts/parallel.sh on build folders of every kind: one configured with
# another generator than the presets' Ninja loses its cache and CMakeFiles
# (and nothing else), so that its next configure starts afresh; one made
# with Ninja, and one never configured, stay as they are.
#   StaleGeneratorTest.sh PARALLEL_SH
set -uo pipefail
parallel=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
expect() {
    local what=$1
    shift
    if "$@"; then echo "ok: $what"; else echo "FAIL: $what"; failures=$((failures + 1)); fi
}

# folder | generator in its cache ("" for no cache) | whether the cache must stay
cases=(
    "build|Unix Makefiles|gone"
    "build-release|Ninja|kept"
    "build-asan|MinGW Makefiles|gone"
    "build-windows||none"
)
for c in "${cases[@]}"; do
    IFS='|' read -r folder generator _ <<<"$c"
    mkdir -p "$work/$folder/CMakeFiles" "$work/$folder/wine-prefix"
    echo results >"$work/$folder/ctest-results.xml"
    [[ -z $generator ]] || printf 'CMAKE_PROJECT_NAME:STATIC=Drask\nCMAKE_GENERATOR:INTERNAL=%s\n' "$generator" \
        >"$work/$folder/CMakeCache.txt"
done
(cd "$work" && . "$parallel") || expect "parallel.sh runs" false

for c in "${cases[@]}"; do
    IFS='|' read -r folder generator cache <<<"$c"
    case $cache in
    gone)
        expect "$folder ($generator): cache removed" test ! -e "$work/$folder/CMakeCache.txt"
        expect "$folder ($generator): CMakeFiles removed" test ! -e "$work/$folder/CMakeFiles"
        ;;
    kept)
        expect "$folder ($generator): cache kept" test -f "$work/$folder/CMakeCache.txt"
        expect "$folder ($generator): CMakeFiles kept" test -d "$work/$folder/CMakeFiles"
        ;;
    none) expect "$folder (not configured): CMakeFiles kept" test -d "$work/$folder/CMakeFiles" ;;
    esac
    expect "$folder: its other files kept" test -f "$work/$folder/ctest-results.xml" -a -d "$work/$folder/wine-prefix"
done
[[ $failures -eq 0 ]]
