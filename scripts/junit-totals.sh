# Sourced by scripts/test.sh (and its test): junit_totals FILE prints the
# tests of a JUnit file that ctest wrote as "PASSED FAILED SKIPPED". A test
# that ran counts by its result; one that did not run counts as skipped when
# it was disabled or asked to be skipped (a skip code or a skip line in its
# output), and as failed otherwise (it could not be started), as ctest's own
# summary counts it.
junit_totals() {
    awk '
        function notStarted() { if (waiting) failed++; waiting = 0 }
        /<testcase / {
            notStarted()
            status = $0
            sub(/.* status="/, "", status)
            sub(/".*/, "", status)
            if (status == "run") passed++
            else if (status == "fail") failed++
            else if (status == "disabled") skipped++
            else waiting = 1
        }
        /<skipped message="SKIP_/ { if (waiting) skipped++; waiting = 0 }
        END { notStarted(); print passed + 0, failed + 0, skipped + 0 }
    ' "$1"
}

# junit_slowest FILE N prints the N tests of a JUnit file that ctest wrote
# that took longest, slowest first, one a line: seconds (two decimals), then
# the test's name.
junit_slowest() {
    awk '
        /<testcase / {
            name = $0
            sub(/.* name="/, "", name)
            sub(/".*/, "", name)
            time = $0
            sub(/.* time="/, "", time)
            sub(/".*/, "", time)
            printf "%8.2f s  %s\n", time, name
        }
    ' "$1" | sort -rn | head -n "$2"
}
