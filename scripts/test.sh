#!/usr/bin/env bash
# Builds everything and runs every test.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${K7Q_BUILD_DIR:-$top/build}
bash "$top/scripts/build.sh"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
