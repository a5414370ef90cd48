#!/usr/bin/env bash
# Planted faults: each patch of src/ in this folder puts back a fault the sweep claims to
# catch. For each patch this script applies it to a worktree of the current commit, builds
# it, runs the sweep's discovery and the walks that must see the fault, and prints which
# walk failed and the judge's first words on it. It ends non-zero when a patch fails no
# walk, or no longer applies. The tree without any patch is run first: a patch is caught
# only by what the judge says of it and not of the tree without it (a walk that fails
# without any patch is named, and what it says there is no catch).
#
# Run by hand, not in CI: each patch costs a build and a few minutes of walks.
#   tests/sweep/plants/run.sh                 every patch
#   tests/sweep/plants/run.sh NAME...         the patches named (file names without .patch)
# K7Q_PLANTS_DIR: where the worktree and its build go (default: a new folder under /tmp,
# removed at the end); K7Q_PLANTS_JOBS: tests run at once (default 2); K7Q_PLANTS_BASELINE=0
# skips the run without a patch, keeping what an earlier run in the same folder found (run it
# so only when nothing but the patches changed since).
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(git -C "$here" rev-parse --show-toplevel)
jobs=${K7Q_PLANTS_JOBS:-2}
own_dir=0
if [[ -n ${K7Q_PLANTS_DIR:-} ]]; then
    work=$K7Q_PLANTS_DIR
    mkdir -p "$work"
else
    work=$(mktemp -d /tmp/k7q-plants.XXXXXX)
    own_dir=1
fi
tree=$work/tree
build=$work/build

# The walks each patch must fail: a pattern of ctest names (the discovery runs before them).
declare -A walks=(
    [module-message-said-twice]='^sweep_ModulesDie_'
    [healthy-voltages-red-after-another-module-failed]='^sweep_ModulesDie_'
    [gs-firmware-words-green-when-partly-read]='^sweep_BoardsDie_'
    [dump-pma-cut-after-its-header]='^sweep_ModulesDie_'
    [module-a-uncalibrated]='^sweep_discover$'
    [channel-configuration-quiet]='^sweep_BoardASilent_'
    [loop-title-green-over-untested-cells]='^sweep_(BoardASilent|BoardALoader|BoardsDie)_'
    [i2c-eeprom-viewer-second-message]='^sweep_BoardsDie_'
    [later-commands-wait-out-their-budget]='^sweep_ModulesDie_'
    [hps-live-view-spinning]='^sweep_ModulesDie_'
    [eye-ratios-red-after-another-module-failed]='^sweep_ModulesDie_'
    [detection-debug-screen-names-a-healthy-module]='^sweep_start_RETRY_discover$'
    [compare-ok-for-a-board-cut-short]='^sweep_BoardsDie_'
    [temperature-record-not-read-green-dashes]='^sweep_ModulesDie_'
    [temperature-record-not-read-green-zeros]='^sweep_ModulesDie_'
    [uart-loop-all-ok-for-a-silent-module]='^sweep_ModulesDie_'
    [status-table-modules-after-a-failed-one-not-read]='^sweep_ModulesDie_'
    [healthy-module-temperature-not-read-after-a-failed-one]='^sweep_ModulesDie_'
    [a-notice-after-every-module-failure]='^sweep_ModulesDie_'
    [reboot-key-power-cycles-a-dead-module-and-ends]='^sweep_ModulesDie_'
    [boot-time-out-names-booted-modules]='^sweep_start_(RETRY_discover|F8_ModulesDie)$'
    [later-link-waits-on-a-failed-board-wait-out-their-time]='^sweep_BoardsDie_'
    [gxdb-log-appended-for-a-module-that-stopped]='^sweep_ModulesDie_'
    [commands-for-a-failed-module-sent-to-every-module]='^sweep_ModulesDie_'
    [temperature-monitor-keeps-its-last-reading]='^sweep_ModulesDie_'
)

# A folder of one's own keeps its worktree and build for the next run, which then builds
# only what changed.
cleanup() {
    if [[ $own_dir == 1 ]]; then
        git -C "$top" worktree remove --force "$tree" >/dev/null 2>&1
        rm -rf "$work"
    fi
}
trap cleanup EXIT

# A stop (TERM, or Ctrl+C) ends the build or walks under way too, and is said. The long steps
# run in the background and are waited for, so that the stop is taken at once rather than
# when the step under way ends.
stop_tree() {
    local c
    for c in $(pgrep -P "$1"); do stop_tree "$c"; done
    kill -TERM "$1" 2>/dev/null
}
stopped() {
    local c
    for c in $(pgrep -P $$); do stop_tree "$c"; done
    wait
    echo "stopped by $1 before the run ended: no verdict"
    exit $2
}
trap 'stopped TERM 143' TERM
trap 'stopped INT 130' INT

head=$(git -C "$top" rev-parse HEAD)
if [[ -d $tree ]]; then
    git -C "$tree" checkout -q -f --detach "$head" || exit 2
else
    git -C "$top" worktree add --detach "$tree" "$head" >/dev/null || exit 2
fi

# Puts the worktree back to the commit, without any patch.
reset_tree() {
    git -C "$tree" checkout -q -- . && git -C "$tree" clean -fdq -- src
}

# What the judge said in a log: each verdict line with the screen, key and fault it is of.
verdicts() {
    awk '/^screen [0-9]+ \[.*, key .*:$/ { head = $0; next }
         /^\[/ { head = "" }
         /^-screen .*a healthy unit said/ { sub(/^-/, ""); print; next }
         # A verdict of one line is printed whole, with no diff below it.
         /Which is: ".*a healthy unit said/ {
             s = $0; sub(/^.*Which is: "/, "", s); sub(/"$/, "", s)
             n = split(s, lines, /\\n/)
             for (i = 1; i <= n; ++i) if (lines[i] != "") print lines[i]
             next
         }
         /keys run on|Which is|^-/ { next }
         /a healthy unit said|start-up|did not open [^t]|polls the keyboard/ { print; next }
         head != "" && /^[a-z0-9]/ { print head " | " $0 }' "$1" | sort -u
}

# Builds the worktree and runs the discovery and the walks matching $1; the names of the
# tests that failed go to stdout, one a line.
run_walks() {
    local pattern=$1 log=$2
    if ! K7Q_BUILD_DIR=$build nice -n 5 bash "$tree/scripts/build.sh" >"$log.build" 2>&1; then
        echo "BUILD"
        return
    fi
    (cd "$build" && nice -n 5 ctest -R "^sweep_(parts_clear|discover_[0-9]+|discover)\$|$pattern" -j "$jobs" \
        --output-on-failure >"$log" 2>&1)
    grep -a -E '^[[:space:]]*[0-9]+ - sweep_' "$log" | sed -E 's/^[[:space:]]*[0-9]+ - (sweep_[A-Za-z0-9_]+).*/\1/'
}

if [[ $# -gt 0 ]]; then
    names=("$@")
else
    names=()
    for p in "$here"/*.patch; do names+=("$(basename "$p" .patch)"); done
fi

status=0
if [[ ${K7Q_PLANTS_BASELINE:-1} != 0 ]]; then
    reset_tree
    all=$(IFS='|'; echo "${walks[*]}")
    run_walks "$all" "$work/baseline.log" >"$work/baseline.failed" &
    wait $!
    failed=$(cat "$work/baseline.failed")
    if [[ $failed == BUILD ]]; then
        echo "baseline: does not build (see $work/baseline.log.build)"
        own_dir=0
        exit 2
    elif [[ -n $failed ]]; then
        echo "baseline: without any patch these fail already (see $work/baseline.log):"
        echo "$failed" | sed 's/^/  /'
    else
        echo "baseline: the walks pass without any patch"
    fi
    verdicts "$work/baseline.log" >"$work/baseline.verdicts"
elif [[ ! -f $work/baseline.verdicts ]]; then
    echo "baseline: none (K7Q_PLANTS_BASELINE=0 and no earlier run in $work): a walk that fails" \
        "without any patch will be taken as catching the patch"
    : >"$work/baseline.verdicts"
else
    echo "baseline: kept from the earlier run in $work"
fi

for name in "${names[@]}"; do
    patch=$here/$name.patch
    pattern=${walks[$name]:-}
    reset_tree
    if [[ ! -f $patch || -z $pattern ]]; then
        echo "$name: no such patch, or no walk named for it"
        status=1
        continue
    fi
    if ! git -C "$tree" apply "$patch" 2>/dev/null; then
        echo "$name: NO LONGER APPLIES"
        status=1
        continue
    fi
    run_walks "$pattern" "$work/$name.log" >"$work/$name.failed" &
    wait $!
    failed=$(cat "$work/$name.failed")
    # What the judge says with the patch and did not say without it.
    new=$(verdicts "$work/$name.log" | comm -23 - "$work/baseline.verdicts")
    if [[ $failed == BUILD ]]; then
        echo "$name: does not build (see $work/$name.log.build)"
        status=1
    elif [[ -z $failed || -z $new ]]; then
        echo "$name: NOT CAUGHT, no walk says anything of it (see $work/$name.log)"
        status=1
    else
        echo "$name: caught ($(echo "$new" | wc -l) new verdicts) in the failing walks $(echo "$failed" | tr '\n' ' ')"
        echo "$new" | head -3 | sed 's/^/    /' | cut -c1-200
    fi
done
reset_tree
if [[ $status != 0 && $own_dir == 1 ]]; then
    own_dir=0
    echo "logs kept in $work (remove its worktree with: git worktree remove --force $tree)"
fi
exit $status
