#!/usr/bin/env bash
# Builds Drask and runs every test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --workflow --preset default
bash scripts/test-windows.sh
