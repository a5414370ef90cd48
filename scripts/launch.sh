#!/usr/bin/env bash
# Starts a built program in this terminal, as scripts/run.sh does once it has built it:
#   launch.sh path/to/k7q [switches...]
# On the first run it creates the configuration directory from data/config, and says so
# once the program has ended (the program's screen would cover a line printed before it);
# a directory it cannot create is left to the program, which says so and uses its own
# directory, and the launcher says why once the program has ended.
# The program runs as this script's child, so a TERM, HUP or INT sent to the script is
# passed on to it, and the script ends only with the program, with its exit code. The
# program gives the terminal back itself on every end it sees; ended by a signal it cannot
# catch (KILL, a crash), it could not, and the launcher does: the terminal's modes as they
# were before the start, the normal screen, the cursor shown, the keypad in its normal mode.
# Killed itself, the launcher takes the program with it (see WatchLauncher in the program).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bin=${1:?usage: launch.sh path/to/k7q [switches...]}
shift
cfg=${K7Q_CONFIG:-$HOME/K7QConfig}
# What run.sh has to say, said here once the program has ended.
ran=${K7Q_RUN_SAID:-}
unset K7Q_RUN_SAID
said=""
if [ ! -d "$cfg" ]; then
    why=""
    if [ -e "$cfg" ] || [ -L "$cfg" ]; then
        why="a file of that name is in the way"
    elif ! why=$(mkdir -p -- "$cfg" 2>&1); then
        # mkdir's own words end with the reason: "...: Read-only file system"
        why=${why##*: }
    elif ! why=$(cp -n -- "$top"/data/config/* "$cfg"/ 2>&1); then
        why="copying data/config there failed: ${why##*: }"
    fi
    if [ -n "$why" ]; then
        if [ -n "${K7Q_CONFIG:-}" ]; then named="K7Q_CONFIG=$cfg"; else named="$cfg (K7Q_CONFIG not set)"; fi
        said="The configuration directory $named could not be created: $why. The program used its own directory. Set K7Q_CONFIG to a directory that can be created (it is filled from data/config), or make $cfg a directory with the files of data/config."
    else
        said="Created the configuration directory $cfg (K7QCfg.cfg and K7QParam.prm from data/config)"
    fi
fi

# The terminal as it is now, for a program that cannot give it back.
modes=""
[ ! -t 0 ] || modes=$(stty -g 2>/dev/null) || modes=""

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
# stays in the terminal's foreground process group (no job control in a script). It learns
# who its launcher is, to end when the launcher is killed.
K7Q_LAUNCHER=$$ "$bin" "$@" <&0 &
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

# Ended by a signal (the shell's code 128 + its number): the program could not give the
# terminal back. The capabilities of the terminal's description where it has them, else
# the common ones.
if [ "$rc" -gt 128 ] && [ -t 1 ]; then
    [ -z "$modes" ] || stty "$modes" 2>/dev/null || stty sane 2>/dev/null || :
    tput rmcup 2>/dev/null || printf '\033[?1049l'
    tput cnorm 2>/dev/null || printf '\033[?25h'
    tput rmkx 2>/dev/null || printf '\033[?1l\033>'
    tput sgr0 2>/dev/null || printf '\033[m'
    name=$(kill -l "$((rc - 128))" 2>/dev/null) || name="$((rc - 128))"
    echo "k7q: ended by signal $name; the terminal was restored" >&2
fi
[ -z "$ran" ] || echo "$ran"
[ -z "$said" ] || echo "$said"
exit "$rc"
