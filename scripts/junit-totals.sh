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
