#!/usr/bin/env bash
# Builds the tool optimised (build type Run, in build-run/, apart from the test build)
# and starts it in this terminal on the simulated unit (unless K7Q_UNIT says otherwise),
# through scripts/launch.sh: on the first run it creates the configuration directory from
# data/config, and it passes the signals it is sent on to the program. A TERM, HUP or INT
# sent while it builds stops the build (all of it, compilers too) and the script.
# The program's directory, where it reads its data files and writes the technician's, is
# K7Q_HOME, by default $HOME/K7QHome: outside the build directory, which a clean build
# removes. scripts/home.sh makes it ready (the shipped files missing there added).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$top/build-run
home=${K7Q_HOME:-${HOME:?}/K7QHome}
# As the program takes it: from the directory it was started in.
[ "${home#/}" != "$home" ] || home=$PWD/$home

# The build runs in a process group of its own, so that a signal can reach all of it: the
# script's own signal would end the script alone and leave the build printing into the
# shell. Ctrl+C at the terminal reaches the script's group, and so the build through it.
bpid=""
stopped=""
# shellcheck disable=SC2317 # called by the traps below
stop_build() {
    stopped=$1
    [ -z "$bpid" ] || kill -s "$1" -- "-$bpid" 2>/dev/null || :
}
for sig in TERM HUP INT; do
    # shellcheck disable=SC2064 # the signal's name is fixed now
    trap "stop_build $sig" "$sig"
done
K7Q_BUILD_DIR=$build K7Q_BUILD_TYPE=Run setsid -w bash "$top/scripts/build.sh" k7q &
bpid=$!
[ -z "$stopped" ] || stop_build "$stopped"
while :; do
    rc=0
    wait "$bpid" || rc=$?
    kill -0 "$bpid" 2>/dev/null || break
done
if [ -n "$stopped" ]; then
    trap - "$stopped"
    kill -s "$stopped" $$
fi
[ "$rc" -eq 0 ] || exit "$rc"
trap - TERM HUP INT
if said=$(bash "$top/scripts/home.sh" "$build/bin" "$home"); then
    export K7Q_HOME=$home
else
    unset K7Q_HOME
fi
K7Q_RUN_SAID=$said exec bash "$top/scripts/launch.sh" "$build/bin/k7q" "$@"
