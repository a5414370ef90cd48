#!/usr/bin/env bash
# Makes ready the program directory that scripts/run.sh gives the program (K7Q_HOME), outside
# the build directory: what the technician makes and edits there (temperature histories,
# logs, saved dumps, the parameter file, edited data files) stays when the build directory is
# removed for a clean build.
#   home.sh BIN HOME
# - Files of an earlier run still in BIN (build-run/bin, the program's directory before there
#   was one of its own) are moved into HOME: every file but the program itself, the build's
#   other programs and part files, the program's temporaries and the shipped files it holds
#   unchanged. A file HOME already has (as the program finds names: in any case) stays in BIN, named.
# - The shipped files of data/ missing in HOME are added, by the build's own rule
#   (cmake/copy_missing.cmake): never over a file there, never beside its twin in another case.
# What the technician should know is printed, for the launcher to say once the program has
# ended. Exits 0 when HOME can be used, 1 (saying why) when it cannot be made.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bin=${1:?usage: home.sh BIN HOME}
home=${2:?usage: home.sh BIN HOME}

if [ ! -d "$home" ]; then
    why=""
    if [ -e "$home" ] || [ -L "$home" ]; then
        why="a file of that name is in the way"
    elif ! why=$(mkdir -p -- "$home" 2>&1); then
        why=${why##*: }
    fi
    if [ -n "$why" ]; then
        echo "The program directory $home (K7Q_HOME) could not be made: $why. The program used build-run/bin, which a clean build removes. Set K7Q_HOME to a directory that can be made."
        exit 1
    fi
fi

# The entry of folder $1 the program takes for the name $2: the name as written, else its twin
# in another case (A-Z as a-z), the first in byte order; nothing when there is none.
found_name() {
    if [ -e "$1/$2" ] || [ -L "$1/$2" ]; then
        printf '%s' "$2"
        return
    fi
    [ -d "$1" ] || return 0
    local pattern
    pattern=$(printf '%s' "$2" | sed 's/[][*?\\]/\\&/g')
    LC_ALL=C find "$1/" -mindepth 1 -maxdepth 1 -iname "$pattern" -printf '%f\n' | LC_ALL=C sort | head -n 1 |
        tr -d '\n'
}

moved=()
left=()
if [ -d "$bin" ]; then
    while IFS= read -r -d '' rel; do
        name=${rel##*/}
        case "$name" in
        .*.k7qdata~ | .*.k7qtmp~*) continue ;;
        esac
        [ "$rel" != k7q ] || continue
        # The build's other programs (benchmarks, tools) are its own, not a run's.
        if [ -x "$bin/$rel" ] && [ "$(head -c 4 -- "$bin/$rel" | od -An -tx1 | tr -d ' \n')" = 7f454c46 ]; then
            continue
        fi
        shipped=$top/data/$rel
        [ -e "$shipped" ] || [ "$rel" != "$name" ] || shipped=$top/data/config/$rel
        if [ -f "$shipped" ] && cmp -s -- "$bin/$rel" "$shipped"; then
            continue
        fi
        # Its place in HOME, folder by folder as the program finds them.
        at=$home
        rest=$rel
        placed=yes
        while [ "$rest" != "${rest#*/}" ]; do
            part=${rest%%/*}
            rest=${rest#*/}
            found=$(found_name "$at" "$part")
            if [ -z "$found" ]; then
                mkdir -p -- "$at/$part" 2>/dev/null || { placed=""; break; }
                found=$part
            elif [ ! -d "$at/$found" ]; then
                placed=""
                break
            fi
            at=$at/$found
        done
        if [ -n "$placed" ] && [ -z "$(found_name "$at" "$rest")" ] && mv -n -- "$bin/$rel" "$at/$rest" 2>/dev/null &&
            [ ! -e "$bin/$rel" ] && [ ! -L "$bin/$rel" ]; then
            moved+=("$rel")
        else
            left+=("$rel")
        fi
    done < <(cd "$bin" && find . -mindepth 1 \( -type f -o -type l \) -printf '%P\0' | LC_ALL=C sort -z)
fi

# The shipped files missing there; what cannot be placed the copy names.
for from in "$top/data" "$top/data/config"; do
    cmake -DFROM="$from" -DTO="$home" -P "$top/cmake/copy_missing.cmake" 2>&1 | grep -v '^$' || :
done

list() {
    local shown=("${@:1:8}")
    local IFS=,
    local text=${shown[*]}
    text=${text//,/, }
    [ "$#" -le 8 ] || text="$text and $(($# - 8)) more"
    printf '%s' "$text"
}
if ((${#moved[@]})); then
    echo "Moved ${#moved[@]} file(s) of earlier runs from $bin, which a clean build removes, to the program directory $home (K7Q_HOME): $(list "${moved[@]}")"
fi
if ((${#left[@]})); then
    echo "Left ${#left[@]} file(s) of earlier runs in $bin, which a clean build removes: the program directory $home has a file of that name, or no place for it. Copy what you need of them there: $(list "${left[@]}")"
fi
exit 0
