#!/usr/bin/env bash
# Configures and builds everything into build/ (or $K7Q_BUILD_DIR) as build type Quick (or
# $K7Q_BUILD_TYPE), after checking that the compile lines carry what the type promises.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/deps.sh"
build=${K7Q_BUILD_DIR:-$top/build}
type=${K7Q_BUILD_TYPE:-Quick}
# Of the configure step's output only its line of the build type and its flags is shown.
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="$type" | { grep -F -- "-- k7q: build type" || true; }
cmake -DBUILD="$build" -P "$top/tests/buildflags_check.cmake"
ninja -C "$build" "$@"
