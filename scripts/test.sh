#!/usr/bin/env bash
# Builds everything and runs every test.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${K7Q_BUILD_DIR:-$top/build}
bash "$top/scripts/build.sh"
# The terminal smoke groups mostly wait on the program in a real terminal: they get
# slots of their own beside one per core, so the rest of the tests run under them. The
# tests that keep a core busy take one of the machine's cores each (tests/CMakeLists.txt).
cores=$(nproc)
printf '{"version": {"major": 1, "minor": 0}, "local": [{"cpu": [{"id": "0", "slots": %d}]}]}\n' \
    "$cores" > "$build/cores.json"
ctest --test-dir "$build" --output-on-failure -j "$(( cores + 10 ))" --resource-spec-file "$build/cores.json"
