#!/usr/bin/env bash
# The program directory `bash scripts/run.sh` gives the program (K7Q_HOME, by default
# $HOME/K7QHome): run.sh is run as the technician runs it, in a copy of the scripts whose
# build only puts a stand-in program and the shipped files into build-run/bin, as the real
# build does. The stand-in writes into its program directory as the program does. A clean
# build (build-run removed) keeps every file the technician made or edited; the files an
# earlier run left in build-run/bin are moved there and said; the shipped files missing are
# added and none is written over.
#   runhome_check.sh
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=""
fail() {
    echo "FAIL: $*"
    failed=1
}
same() { # file, the bytes it must hold
    if [ ! -f "$1" ]; then
        fail "$1 is missing"
    elif [ "$(cat "$1")" != "$2" ]; then
        fail "$1 holds '$(cat "$1")', not '$2'"
    fi
}

top=$work/k7q
mkdir -p "$top/scripts" "$top/cmake"
cp "$src"/scripts/{run,launch,home}.sh "$top/scripts/"
cp "$src/cmake/copy_missing.cmake" "$top/cmake/"
cp -r "$src/data" "$top/data"
cat >"$top/scripts/build.sh" <<'EOF'
# The build's stand-in: the program, and the shipped files beside it as the build adds them.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$K7Q_BUILD_DIR/bin"
cat >"$K7Q_BUILD_DIR/bin/k7q" <<'PROGRAM'
#!/usr/bin/env bash
# Writes into its program directory, as the program writes its histories there.
dir=${K7Q_HOME:-$(dirname "$0")}
printf 'run %s\n' "$1" >>"$dir/TempHist.txt"
PROGRAM
chmod +x "$K7Q_BUILD_DIR/bin/k7q"
cp -rn "$top/data/." "$K7Q_BUILD_DIR/bin/"
cp -n "$top/data/config/"* "$K7Q_BUILD_DIR/bin/"
EOF
bin=$top/build-run/bin
export HOME=$work/user K7Q_CONFIG=$work/user/cfg
unset K7Q_HOME
mkdir -p "$HOME"
home=$HOME/K7QHome
run() { # the switch the stand-in writes; run.sh's output in `said`
    said=$(cd "$work" && bash "$top/scripts/run.sh" "$1" </dev/null 2>&1) || fail "run.sh $1 failed: $said"
}

# An earlier run's build directory, from before the program had a directory of its own: what
# the program wrote and the technician edited there.
run 0
rm -rf "$home"
printf 'run 0\n' >"$bin/TempHist.txt"
printf 'edited' >>"$bin/Qz27tID.dat"
edited=$(cat "$bin/Qz27tID.dat")
printf 'gDualRbf= 1' >"$bin/K7QParam.prm"
mkdir -p "$bin/Dumps;old"
printf 'dump' >"$bin/Dumps;old/I2C Dump.bin"
printf 'half' >"$bin/.K7QParam.prm.k7qtmp~Ab12Cd"
# Another program of the build (a benchmark) is the build's, not a run's: it stays.
cp /bin/true "$bin/k7q_bench"
# A name the program directory will have in another case stays where it is, named.
printf 'older' >"$bin/temphist.TXT"

run 1
same "$home/TempHist.txt" $'run 0\nrun 1'
same "$home/Qz27tID.dat" "$edited"
same "$home/K7QParam.prm" 'gDualRbf= 1'
same "$home/Dumps;old/I2C Dump.bin" dump
for f in Qz27tID.dat TempHist.txt K7QParam.prm "Dumps;old/I2C Dump.bin"; do
    [ ! -e "$bin/$f" ] || fail "$f is still in build-run/bin"
done
for f in k7q .K7QParam.prm.k7qtmp~Ab12Cd k7q_bench; do
    [ ! -e "$home/$f" ] || fail "$f was moved"
done
[ -x "$bin/k7q_bench" ] || fail "the build's benchmark left build-run/bin"
same "$home/GS121xx.dat" "$(cat "$top/data/GS121xx.dat")"
same "$home/K7QCfg.cfg" "$(cat "$top/data/config/K7QCfg.cfg")"
same "$bin/temphist.TXT" older
case "$said" in
*"Moved 4 file(s) of earlier runs from $bin, which a clean build removes, to the program directory $home (K7Q_HOME): "*"TempHist.txt"*) ;;
*) fail "the move was not said: $said" ;;
esac
case "$said" in
*"Left 1 file(s) of earlier runs in $bin"*"temphist.TXT"*) ;;
*) fail "the file left was not named: $said" ;;
esac

# A clean build: build-run removed, built anew. A shipped file the technician removed is
# added again.
rm "$home/GS121xx.dat"
rm -rf "$top/build-run"
run 2
same "$home/TempHist.txt" $'run 0\nrun 1\nrun 2'
same "$home/Qz27tID.dat" "$edited"
same "$home/K7QParam.prm" 'gDualRbf= 1'
same "$home/Dumps;old/I2C Dump.bin" dump
same "$home/GS121xx.dat" "$(cat "$top/data/GS121xx.dat")"
[ -z "$said" ] || fail "a run with nothing to move said: $said"

# K7Q_HOME names the directory, taken from where run.sh was started; one that cannot be
# made is said, and the program runs in its own.
mkdir -p "$work/here"
(cd "$work/here" && K7Q_HOME=mine bash "$top/scripts/run.sh" 3 </dev/null >/dev/null 2>&1) || fail "run.sh with K7Q_HOME failed"
same "$work/here/mine/TempHist.txt" 'run 3'
printf 'x' >"$work/in-the-way"
said=$(cd "$work" && K7Q_HOME=$work/in-the-way bash "$top/scripts/run.sh" 4 </dev/null 2>&1) || fail "run.sh failed: $said"
case "$said" in
*"could not be made: a file of that name is in the way"*) ;;
*) fail "why it could not be made was not said: $said" ;;
esac
same "$bin/TempHist.txt" 'run 4'

[ -z "$failed" ] || exit 1
echo "program directory: a clean build keeps the technician's files; an earlier run's moved there and said"
