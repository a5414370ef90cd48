#!/usr/bin/env bash
# Builds the tool optimised (build type Run, in build-run/, apart from the test build)
# and starts it in this terminal on the simulated unit (unless K7Q_UNIT says otherwise). On
# the first run it creates the configuration directory from data/config.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$top/build-run
K7Q_BUILD_DIR=$build K7Q_BUILD_TYPE=Run bash "$top/scripts/build.sh" k7q
cfg=${K7Q_CONFIG:-$HOME/K7QConfig}
created=""
if [ ! -d "$cfg" ]; then
    mkdir -p "$cfg"
    cp -n "$top"/data/config/* "$cfg"/
    created="Created the configuration directory $cfg (K7QCfg.cfg and K7QParam.prm from data/config)"
fi
# The program's screen would cover a line printed before it; the line is printed once the
# program has ended, where it stays to be read.
rc=0
"$build/bin/k7q" "$@" || rc=$?
[ -z "$created" ] || echo "$created"
exit "$rc"
