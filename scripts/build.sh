#!/usr/bin/env bash
# Configures and builds everything into build/ (or $K7Q_BUILD_DIR).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/deps.sh"
build=${K7Q_BUILD_DIR:-$top/build}
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Quick >/dev/null
ninja -C "$build" "$@"
