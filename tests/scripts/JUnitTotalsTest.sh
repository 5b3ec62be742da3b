#!/usr/bin/env bash
# scripts/test.sh's totals, on the JUnit files of this machine's ctest: each
# case is one test of a scratch project, run alone, and how it must count
# ("PASSED FAILED SKIPPED"). A test that cannot be started is a failure, as
# in ctest's own summary, not a skip.
#   JUnitTotalsTest.sh JUNIT_TOTALS_SCRIPT CMAKE CTEST
set -u
source "$1"
cmake=$2
ctest=$3
failed=0

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# name | command | test properties | totals
cases=(
    "passes|true||1 0 0"
    "fails|false||0 1 0"
    "times-out|sleep 10|TIMEOUT 1|0 1 0"
    "cannot-start|$work/no-such-program||0 1 0"
    "skip-code|sh -c \"exit 77\"|SKIP_RETURN_CODE 77|0 0 1"
    "skip-line|echo \"[  SKIPPED ] x\"|SKIP_REGULAR_EXPRESSION \"SKIPPED\"|0 0 1"
    "disabled|true|DISABLED ON|0 0 1"
)
{
    echo "cmake_minimum_required(VERSION 3.25)"
    echo "project(totals NONE)"
    echo "enable_testing()"
    for c in "${cases[@]}"; do
        IFS='|' read -r name command properties _ <<<"$c"
        echo "add_test(NAME $name COMMAND $command)"
        [[ -z $properties ]] || echo "set_tests_properties($name PROPERTIES $properties)"
    done
} >"$work/CMakeLists.txt"
"$cmake" -S "$work" -B "$work/build" >/dev/null || exit 1

for c in "${cases[@]}"; do
    IFS='|' read -r name _ _ expected <<<"$c"
    rm -f "$work/results.xml"
    "$ctest" --test-dir "$work/build" -R "^$name\$" --output-junit "$work/results.xml" >/dev/null 2>&1
    got=$(junit_totals "$work/results.xml")
    if [[ $got != "$expected" ]]; then
        echo "FAIL: $name counts as \"$got\", not \"$expected\""
        failed=1
    fi
done

# The slowest tests, slowest first, from the same kind of file: the test
# that sleeps a second comes before the one that ends at once.
mkdir -p "$work/slowest"
{
    echo "cmake_minimum_required(VERSION 3.25)"
    echo "project(slowest NONE)"
    echo "enable_testing()"
    echo "add_test(NAME quick COMMAND true)"
    echo "add_test(NAME slow COMMAND sleep 1)"
} >"$work/slowest/CMakeLists.txt"
"$cmake" -S "$work/slowest" -B "$work/slowest/build" >/dev/null || exit 1
"$ctest" --test-dir "$work/slowest/build" --output-junit "$work/slowest.xml" >/dev/null 2>&1
got=$(junit_slowest "$work/slowest.xml" 2 | awk '{ print $3 }' | tr '\n' ' ')
if [[ $got != "slow quick " ]]; then
    echo "FAIL: the slowest tests are listed as \"$got\", not \"slow quick \""
    failed=1
fi
seconds=$(junit_slowest "$work/slowest.xml" 1 | awk '{ print $1 }')
if ! awk -v s="$seconds" 'BEGIN { exit !(s >= 1 && s < 60) }'; then
    echo "FAIL: the slow test took \"$seconds\" s by the list"
    failed=1
fi
exit $failed
