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
exit $failed
