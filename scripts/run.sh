#!/usr/bin/env bash
# Builds the tool optimised (build type Run, in build-run/, apart from the test build)
# and starts it in this terminal on the simulated unit (unless K7Q_UNIT says otherwise),
# through scripts/launch.sh: on the first run it creates the configuration directory from
# data/config, and it passes the signals it is sent on to the program.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$top/build-run
K7Q_BUILD_DIR=$build K7Q_BUILD_TYPE=Run bash "$top/scripts/build.sh" k7q
exec bash "$top/scripts/launch.sh" "$build/bin/k7q" "$@"
