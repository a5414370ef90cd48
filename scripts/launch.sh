#!/usr/bin/env bash
# Starts a built program in this terminal, as scripts/run.sh does once it has built it:
#   launch.sh path/to/k7q [switches...]
# On the first run it creates the configuration directory from data/config, and says so
# once the program has ended (the program's screen would cover a line printed before it).
# The program runs as this script's child, so a TERM, HUP or INT sent to the script is
# passed on to it, and the script ends only with the program, with its exit code.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bin=${1:?usage: launch.sh path/to/k7q [switches...]}
shift
cfg=${K7Q_CONFIG:-$HOME/K7QConfig}
created=""
if [ ! -d "$cfg" ]; then
    mkdir -p "$cfg"
    cp -n "$top"/data/config/* "$cfg"/
    created="Created the configuration directory $cfg (K7QCfg.cfg and K7QParam.prm from data/config)"
fi

pid=""
early=""
# shellcheck disable=SC2317 # called by the traps below
pass_on() {
    if [ -n "$pid" ]; then
        kill -s "$1" "$pid" 2>/dev/null || :
    else
        early=$1
    fi
}
for sig in TERM HUP INT; do
    # shellcheck disable=SC2064 # the signal's name is fixed now
    trap "pass_on $sig" "$sig"
done
# Started in the background only so that the signals' traps run while it runs; it keeps
# the terminal as its input (a background command would otherwise read /dev/null) and
# stays in the terminal's foreground process group (no job control in a script).
"$bin" "$@" <&0 &
pid=$!
[ -z "$early" ] || kill -s "$early" "$pid" 2>/dev/null || :
# A trapped signal ends the wait early while the program is still ending: wait again. Bash
# keeps the exit code of a child that has ended for a later wait.
while :; do
    wait "$pid" || :
    kill -0 "$pid" 2>/dev/null || break
done
rc=0
wait "$pid" || rc=$?
[ -z "$created" ] || echo "$created"
exit "$rc"
