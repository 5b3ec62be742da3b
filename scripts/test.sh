#!/usr/bin/env bash
# Builds Drask, runs every test suite (after each, its ten slowest tests),
# checks the packages and ends with one line that sums up every suite it ran:
#   total: N passed, N failed, N skipped
# A suite that fails does not stop the others; the status is 1 when any test
# or check failed.
set -uo pipefail
cd "$(dirname "$0")/.."
. scripts/parallel.sh
DRASK_PACKAGE_DEPS=1 bash scripts/install-deps.sh || exit 1

logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
passed=0
failed=0
skipped=0

# run NAME COMMAND...: one suite, its output shown and kept; its status.
run() {
    local name=$1
    shift
    echo "== $name: $*"
    "$@" 2>&1 | tee "$logs/$name"
    return "${PIPESTATUS[0]}"
}

. scripts/junit-totals.sh

# A suite's counts come from the JUnit file that its test preset has ctest
# write (outputJUnitFile, in the build folder). A suite that ended before its
# tests ran (no such file), or failed while no test did (a package step),
# counts as one failure more.
ctest_suite() {
    local name=$1 results=$2 status=0 p f s
    shift 2
    rm -f "$results"
    run "$name" "$@" || status=$?
    if [[ ! -f $results ]]; then
        failed=$((failed + 1))
        return
    fi
    read -r p f s < <(junit_totals "$results")
    echo "== $name: the slowest tests"
    junit_slowest "$results" 10
    passed=$((passed + p))
    failed=$((failed + f))
    skipped=$((skipped + s))
    if [[ $status -ne 0 && $f -eq 0 ]]; then failed=$((failed + 1)); fi
}

# The Release build the Debian package is made from: configure, build, every
# suite, the package. It stands in for the default preset's build, which
# differs only in its optimisation and debug flags.
ctest_suite release build-release/ctest-results.xml cmake --workflow --preset release
# The same suites under AddressSanitizer and UndefinedBehaviorSanitizer.
ctest_suite asan build-asan/ctest-results.xml cmake --workflow --preset asan
# The same suites built for Windows, under wine.
ctest_suite windows build-windows/ctest-results.xml bash scripts/test-windows.sh

# Every suite of the arm64 cross build under qemu-user, when asked for with
# DRASK_ARM_SUITES=1. Many tests start drask and drasktool themselves, which
# only a kernel that hands ARM programs to qemu can run (binfmt_misc, as
# Debian's qemu-user-binfmt sets it up); the ARM packages are checked with
# the packages below either way, their programs started through qemu.
if [[ -n ${DRASK_ARM_SUITES:-} && -e /proc/sys/fs/binfmt_misc/qemu-aarch64 ]]; then
    bash scripts/install-deps.sh arm || exit 1
    ctest_suite arm64 build-arm64/ctest-results.xml cmake --workflow --preset arm64
elif [[ -n ${DRASK_ARM_SUITES:-} ]]; then
    echo "== arm64: the suites under qemu-user skipped: this kernel has no binfmt_misc entry for qemu-aarch64"
else
    echo "== arm64: the suites under qemu-user skipped (DRASK_ARM_SUITES=1 runs them); the ARM packages are checked below"
fi

# A few seconds of every fuzz target: each that ran clean counts as passed.
status=0
run fuzz bash scripts/fuzz-smoke.sh || status=$?
passed=$((passed + $(grep -c 'stat::number_of_executed_units' "$logs/fuzz")))
if [[ $status -ne 0 ]]; then failed=$((failed + 1)); fi

# The Debian package and the Windows zip, unpacked and used.
status=0
run packages bash scripts/check-packages.sh || status=$?
passed=$((passed + $(grep -c '^PASS: ' "$logs/packages")))
failed=$((failed + $(grep -c '^FAIL: ' "$logs/packages")))
skipped=$((skipped + $(grep -c '^SKIPPED: ' "$logs/packages")))
if [[ $status -ne 0 ]] && ! grep -q '^FAIL: ' "$logs/packages"; then failed=$((failed + 1)); fi

echo "total: $passed passed, $failed failed, $skipped skipped"
[[ $failed -eq 0 ]]
