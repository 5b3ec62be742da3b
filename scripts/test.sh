#!/usr/bin/env bash
# Builds Drask and runs every test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --workflow --preset default
# The same suites under AddressSanitizer and UndefinedBehaviorSanitizer.
cmake --workflow --preset asan
# A few seconds of every fuzz target.
bash scripts/fuzz-smoke.sh
# The same suites built for Windows, under wine.
bash scripts/test-windows.sh
