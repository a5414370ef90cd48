#!/usr/bin/env bash
# Runs the real program in a tmux pane: the main menu must show, Q, Ctrl+C and SIGTERM
# must each end it with code 0, and the terminal must be left as it was found (tty modes,
# normal screen, visible cursor, cursor keys and keypad in normal mode).
# It runs beside the other tests, on a machine that may be busy: every check looks at what
# stays (the screen a key ends on, a file written, the pane's whole output recorded into a
# file), never at a text the program shows for a second or two, and every limit is one a
# loaded machine meets.
# Usage: terminal_smoke.sh path/to/k7q [group...]
# The groups (ends, starts, display, keys, busy, sizes, life, and term-<TERM> for each terminal type the
# program works on; all of them by default) run apart, so that ctest can run them side by
# side: each mostly waits on the program's start-up.
set -u

bin=${1:?usage: terminal_smoke.sh path/to/k7q [group...]}
shift
groups=("$@")
terms=(xterm-256color tmux-256color screen-256color screen linux)
[ ${#groups[@]} -gt 0 ] || groups=(ends starts display keys busy sizes life "${terms[@]/#/term-}")
bin=$(cd "$(dirname "$bin")" && pwd)/$(basename "$bin")
[ -x "$bin" ] || { echo "FAIL: $bin is not an executable"; exit 1; }

sock=k7qsmoke$$
tmp=$(mktemp -d)
unset TMUX
tm() { tmux -L "$sock" -f /dev/null "$@"; }
cleanup() {
    end_programs
    tm kill-server 2>/dev/null
    rm -rf "$tmp"
}
trap cleanup EXIT

# A program directory of its own, as the build makes a new one: the executable, this tree's
# data/ beside it, and the shipped configuration files there too. The build's own directory
# keeps the files of earlier builds; and the dumps some keys write stay here.
src=$(cd "$(dirname "$0")/../.." && pwd)
mkdir -p "$tmp/prog"
cp -r "$src/data/." "$tmp/prog/"
cp "$src"/data/config/* "$tmp/prog/"
cp "$bin" "$tmp/prog/k7q"
bin=$tmp/prog/k7q
mkdir -p "$tmp/cfg"
# The configuration files as the run script installs them.
cp "$src"/data/config/* "$tmp/cfg"/
failed=0
fails=0

# The processes started in the pane, the program among them, each with its descendants.
pane_processes() {
    local pid
    for pid in "$@"; do
        echo "$pid"
        pane_processes $(pgrep -P "$pid")
    done
}
# A case that failed ends its program (and whatever else its pane started), so that nothing
# it left running holds up the cases after it: TERM, and KILL for what is still there 5 s on.
end_programs() {
    local pids pid i
    pids=$(pane_processes $(tm list-panes -a -F '#{pane_pid}' 2>/dev/null) | grep -vx "$(tm list-panes -a -F '#{pane_pid}' 2>/dev/null)")
    [ -n "$pids" ] || return 0
    kill -TERM $pids 2>/dev/null
    for ((i = 0; i < 50; i++)); do
        pid=""
        for p in $pids; do kill -0 "$p" 2>/dev/null && pid=$p; done
        [ -z "$pid" ] && return 0
        sleep 0.1
    done
    kill -KILL $pids 2>/dev/null
}

pane() { tm capture-pane -p -t smoke 2>/dev/null; }
# Everything the program sent to the pane so far, as tmux recorded it (pipe-pane), without
# its colour changes: a text shown only a moment (a notice for 2 s, a line for 1 s) stays
# here, in the order it was shown.
record() { perl -0777 -pe 's/\e\[[0-9;]*m//g; s/\e[()][0-9A-B]//g; s/[\x0e\x0f]//g' "$tmp/rec" 2>/dev/null; }
# How many times the record holds the text.
times_said() { record | grep -aoF -- "$1" | wc -l; }
# Waits until the program has shown the text ($4 times in all, once by default); up to $3
# seconds. The record is read again only once it has grown: the groups run beside the other
# tests, and each reading starts perl.
said() {
    local text=$2 secs=$3 n=${4:-1} i size seen=-1
    for ((i = 0; i < secs * 10; i++)); do
        size=$(stat -c %s "$tmp/rec" 2>/dev/null || echo 0)
        if [ "$size" != "$seen" ]; then
            seen=$size
            [ "$(times_said "$text")" -ge "$n" ] && return 0
        fi
        sleep 0.1
    done
    fail "$1" "\"$text\" was not shown within $secs s"
    return 1
}
# Starts recording the pane's output into $tmp/rec.
record_pane() {
    rm -f "$tmp/rec"
    tm pipe-pane -t smoke "cat >> '$tmp/rec'"
}
# Waits up to $3 seconds for the file to be there and not empty.
wait_file() {
    local i
    for ((i = 0; i < $3 * 10; i++)); do
        [ -s "$2" ] && return 0
        sleep 0.1
    done
    fail "$1" "no $2 within $3 s"
    return 1
}
fail() {
    echo "FAIL ($1): $2"
    echo "---- pane ----"
    pane
    echo "--------------"
    failed=1
    fails=$((fails + 1))
}
# Polls the pane until it shows the text; up to $3 seconds. The pane is looked at five times a
# second: each look starts a tmux client, and the groups run beside the other tests. Only for
# texts that stay until a key or an end (a screen, a prompt): one the program shows for a
# while is looked for in the record (said).
wait_for() {
    local text=$2 secs=$3 i
    for ((i = 0; i < secs * 5; i++)); do
        pane | grep -qF -- "$text" && return 0
        sleep 0.2
    done
    fail "$1" "\"$text\" did not show within $secs s"
    return 1
}
# Sends one key and waits up to 60 s for the text it must bring.
press() {
    tm send-keys -t smoke "$1"
    wait_for "$2" "$3" 60
}
# The text must leave the pane within 30 s.
wait_gone() {
    local i
    for ((i = 0; i < 150; i++)); do
        pane | grep -qF -- "$2" || return 0
        sleep 0.2
    done
    fail "$1" "\"$2\" stayed"
    return 1
}
# Row $2 of the pane (1-based) must contain the text.
expect_row() {
    local row
    row=$(pane | sed -n "$2p")
    [[ $row == *"$3"* ]] || fail "$1" "row $2 is \"$row\", expected it to contain \"$3\""
}

# Starts the program in a fresh 80x25 pane. The shell around it records the tty modes
# before and after, the exit code and stderr, then lingers so the pane can be read.
# $extra_env holds further NAME=value settings (no blanks inside); $runner, when set, the
# command that starts the program (the run script's launcher); $wrap, a command the whole
# start goes through.
extra_env=""
runner=""
wrap=""
rows=25
launch() {
    local name=$1
    rm -f "$tmp/before" "$tmp/after" "$tmp/pid" "$tmp/err" "$tmp/piped"
    # (the program starts once its pane's output is recorded)
    tm new-session -d -s smoke -x 80 -y "$rows" \
        "cd '$tmp'; while [ ! -e piped ]; do sleep 0.05; done; stty -g > before; sh -c 'echo \$\$ > pid; \
exec $wrap env TERM=xterm-256color LANG=C.UTF-8 LC_ALL= K7Q_CONFIG=\"$tmp/cfg\" $extra_env $runner \"$bin\" 2> err'; \
echo EXITED:\$?; stty -g > after; sleep 60" ||
        { fail "$name" "tmux could not start a session"; return 1; }
    record_pane
    touch "$tmp/piped"
}
start() {
    local name=$1
    launch "$name" || return 1
    wait_for "$name" "0 Tst ZJ TSD   - PMA Menu     R Reset Menu" 60 || return 1
    expect_row "$name" 14 "0 Tst ZJ TSD   - PMA Menu     R Reset Menu                  F1 Temp 2048x"
    expect_row "$name" 15 "1 Tst ZJ 3G    ! Beep Mode    P Video Std                   F2 Generic T9b"
    expect_row "$name" 22 "8 Tst Cod Lnk                                               F9 Param Menu"
    # the frame is drawn with the line-drawing characters, not their code page bytes
    expect_row "$name" 23 "└──────"
    # the cursor keys and the keypad send what the description names: in application mode
    # where it has them switched so
    local term=xterm-256color setting keypad want="0 0"
    for setting in $extra_env; do [[ $setting == TERM=* ]] && term=${setting#TERM=}; done
    [ -n "$(tput -T"$term" smkx 2>/dev/null)" ] && want="1 1"
    keypad=$(tm display-message -p -t smoke '#{keypad_cursor_flag} #{keypad_flag}')
    [ "$keypad" = "$want" ] || fail "$name" "cursor keys and keypad in modes $keypad while it runs, not $want"
}

# The modes the shell around the program found after it: they must be those it found before.
# (They are noted just after EXITED shows.)
expect_modes() { # name
    local i
    for ((i = 0; i < 100; i++)); do
        [ -s "$tmp/after" ] && break
        sleep 0.1
    done
    cmp -s "$tmp/before" "$tmp/after" ||
        fail "$1" "tty modes not restored: $(cat "$tmp/before") -> $(cat "$tmp/after" 2>/dev/null)"
}

# After the program has gone: exit code 0, same tty modes, normal screen, cursor shown.
expect_restored() {
    local name=$1
    wait_for "$name" "EXITED:" 30 || return 1
    pane | grep -qF "EXITED:0" || fail "$name" "the program did not exit with code 0"
    expect_modes "$name"
    local state
    state=$(tm display-message -p -t smoke '#{alternate_on} #{cursor_flag} #{keypad_cursor_flag} #{keypad_flag}')
    [ "$state" = "0 1 0 0" ] ||
        fail "$name" "screen not restored (alternate screen, cursor shown, cursor keys and keypad in application mode: $state)"
    end_session
}

# A case that failed is not waited on to end: its program is ended.
run_case() {
    local name=$1 before=$fails
    if start "$name"; then
        shift
        "$@"
        [ "$fails" -eq "$before" ] && expect_restored "$name"
    fi
    end_session
}
end_session() {
    end_programs
    tm kill-session -t smoke 2>/dev/null
}

send_q() { tm send-keys -t smoke q; }
send_ctrl_c() { tm send-keys -t smoke C-c; }
send_term() { kill -TERM "$(cat "$tmp/pid")"; }

# Started by the run script's launcher on a first run: a signal sent to the launcher
# reaches the program, which ends as it would by itself, and the launcher ends with it,
# saying that it created the configuration directory.
launched_signal() { # name signal
    local name=$1 sig=$2
    runner="bash \"$src/scripts/launch.sh\""
    extra_env="K7Q_CONFIG=$tmp/new-$sig"
    if start "$name"; then
        kill -s "$sig" "$(cat "$tmp/pid")"
        if wait_for "$name" "EXITED:" 30; then
            tm capture-pane -p -J -t smoke | grep -qF "Created the configuration directory $tmp/new-$sig" ||
                fail "$name" "the launcher did not say it created the configuration directory"
            [ -f "$tmp/new-$sig/K7QParam.prm" ] || fail "$name" "no K7QParam.prm in $tmp/new-$sig"
        fi
        expect_restored "$name"
    fi
    end_session
    runner=""
    extra_env=""
}

group_ends() {
    run_case "Q" send_q
    run_case "Ctrl+C" send_ctrl_c
    run_case "SIGTERM" send_term
    launched_signal "launcher: SIGTERM" TERM
    launched_signal "launcher: SIGHUP" HUP
    terminal_closed
}

# Started in a session of its own, the program gets no hang-up signal when its terminal
# closes: the end of the terminal's input ends it all the same, and it never runs on unseen.
terminal_closed() {
    local name="terminal closed" pid i
    wrap=setsid
    if start "$name"; then
        pid=$(cat "$tmp/pid")
        tm kill-session -t smoke
        for ((i = 0; i < 100; i++)); do
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.1
        done
        if kill -0 "$pid" 2>/dev/null; then
            fail "$name" "the program ran on after its terminal closed"
            kill -KILL "$pid"
        fi
    fi
    end_session
    wrap=""
}

# A terminal type the program refuses: it exits non-zero with the one line that says why and
# what to set, and leaves the tty as it found it.
refused_term() { # name TERM line
    extra_env="TERM=$2"
    if launch "$1"; then
        if wait_for "$1" "EXITED:" 30; then
            pane | grep -q "EXITED:[1-9]" || fail "$1" "the program did not exit with a non-zero code"
            grep -qF "$3" "$tmp/err" || fail "$1" "stderr was: $(cat "$tmp/err")"
            [ "$(wc -l < "$tmp/err")" -eq 1 ] || fail "$1" "more than one line on stderr: $(cat "$tmp/err")"
            expect_modes "$1"
        fi
    fi
    end_session
    extra_env=""
}

group_starts() {
    # A terminal that cannot place the cursor is refused before anything is drawn.
    refused_term "dumb terminal" dumb \
        "k7q: this terminal (TERM=dumb) cannot place the cursor; the tool needs a cursor-addressable colour terminal of at least 80x25; set TERM to the type of such a terminal, such as TERM=xterm-256color"
    # Nor is one that cannot show the colours: pass and fail would look alike.
    refused_term "no colours" vt100 \
        "k7q: this terminal (TERM=vt100) cannot show the colours the verdicts are given in; set TERM to the type of a colour terminal, such as TERM=xterm-256color"

    # No default scenario beside the program: the built-in unit is used, and named (for 2 s,
    # at the main menu's first showing).
    mkdir -p "$tmp/home"
    extra_env="K7Q_HOME=$tmp/home"
    if launch "built-in unit"; then
        if said "built-in unit" "No sim/default.json: built-in unit used" 60 &&
            wait_for "built-in unit" "0 Tst ZJ TSD   - PMA Menu" 60; then
            send_q
            expect_restored "built-in unit"
        fi
    fi
    end_session
    extra_env=""
}

# A display that cannot be reached: the PMA screen runs off-screen on the terminal's keys,
# says so once, and Esc, Q and Ctrl+C all work there.
open_pma() {
    tm send-keys -t smoke -- -
    wait_for "$1" "LCH  PO1" 60
}
back_in_menu() {
    wait_for "$1" "0 Tst ZJ TSD   - PMA Menu" 60
}
pma_keys() {
    # The notice comes as the screen opens, and goes after its 2 s.
    tm send-keys -t smoke -- -
    said "no display" "No graphics window (" 60 || return
    wait_for "no display" "LCH  PO1" 60 || return
    wait_gone "no display" "No graphics window (" || return
    tm send-keys -t smoke Escape
    back_in_menu "no display: Esc" || return
    open_pma "no display: again" || return
    tm send-keys -t smoke Q
    back_in_menu "no display: Q" || return
    open_pma "no display: once more" || return
    tm send-keys -t smoke C-c
}

# No display at all (ssh, a console without X): the low-resolution waveforms keep their
# text and keys in the terminal, and the message line says once that the graphics are
# off-screen.
lowres_keys() {
    press 4 "no X" "<L>  Test LowRes" || return
    press L "no X" "<Z> Zomm Waveform" || return
    tm send-keys -t smoke Z
    said "no X: notice" "No display: graphics shown off-screen" 60 || return
    wait_for "no X: zoom" "Zoom: 08" 60 || return
    expect_row "no X: zoom" 1 "Picture:"
    wait_gone "no X: notice" "No display: graphics shown off-screen" || return
    press Escape "no X: back" "<E> Waveform" || return
    press E "no X: waveform" "Hreduc: 2" || return
    press Escape "no X: back again" "<E> Waveform" || return
    [ "$(times_said "No display")" -eq 1 ] || fail "no X: waveform" "the notice came a second time"
    tm send-keys -t smoke C-c
}
group_display() {
    local display=93
    while [ -e "/tmp/.X11-unix/X$display" ]; do display=$((display + 1)); done
    extra_env="DISPLAY=:$display"
    run_case "no display" pma_keys
    extra_env="DISPLAY= WAYLAND_DISPLAY="
    run_case "no display at all" lowres_keys
    # The frame directory on a share not mounted: a dangling link, or a folder behind one.
    ln -sfn "$tmp/nomount" "$tmp/share"
    extra_env="DISPLAY= WAYLAND_DISPLAY= K7Q_GFX_PNG=$tmp/share"
    run_case "frames into a dangling link" unplaced_frames
    extra_env="DISPLAY= WAYLAND_DISPLAY= K7Q_GFX_PNG=$tmp/share/frames"
    run_case "frames behind a dangling link" unplaced_frames
    extra_env=""
}

# Frames that cannot be placed: the screen comes all the same, its notice says why no frame
# is written, and SIGTERM ends the program there.
unplaced_frames() {
    press 4 "unplaced frames" "<L>  Test LowRes" || return
    press L "unplaced frames" "<Z> Zomm Waveform" || return
    press Z "unplaced frames: notice" "no frames: No such file or directory" || return
    wait_for "unplaced frames: zoom" "Zoom: 08" 20 || return
    [ -e "$tmp/nomount" ] && fail "unplaced frames" "the link's target was made"
    send_term
}

# The keys the screens' legends name arrive from the terminal as tmux sends them (xterm
# sequences), each with its effect: the effect menu's Ctrl+cursor steps, the genlock phase
# editor's held Shift, Ctrl and Alt, the DPR editor's offsets and module keys, the line
# monitor's pixel and line keys (off-screen), the file selector's Shift+Tab, the interface-
# board top menu's Shift+F8 and the retimer screen's Ctrl+F1 to Ctrl+F4. Keys that no screen
# here reads (Ctrl+Ins, Ctrl+Del) must arrive as one key that does nothing, not as an Esc
# and its tail.
# Row $2 of the pane must come to contain the text, within 60 s.
wait_row() {
    local i row
    for ((i = 0; i < 300; i++)); do
        row=$(pane | sed -n "$2p")
        [[ $row == *"$3"* ]] && return 0
        sleep 0.2
    done
    fail "$1" "row $2 is \"$row\", expected it to contain \"$3\""
    return 1
}
# Holds the program still (SIGSTOP) while the keys are typed, until the terminal holds all
# their bytes for it, then lets it go on: name keys...
hold_while_typed() { # name bytes keys...
    local name=$1 bytes=$2 program tty before i queued
    shift 2
    program=$(cat "$tmp/pid")
    tty=$(tm display-message -p -t smoke '#{pane_tty}')
    before=$(waiting_bytes "$tty")
    kill -STOP "$program"
    tm send-keys -t smoke "$@"
    for ((i = 0; i < 300; i++)); do
        queued=$(waiting_bytes "$tty")
        [ "$queued" -ge $((before + bytes)) ] && break
        sleep 0.1
    done
    kill -CONT "$program"
    [ "$queued" -ge $((before + bytes)) ] || { fail "$name" "the keys did not reach the terminal within 30 s"; return 1; }
}
# The bytes the terminal holds for its reader (FIONREAD), 0 when they cannot be counted.
waiting_bytes() {
    perl -MFcntl -e 'sysopen(my $t, $ARGV[0], O_RDONLY | O_NOCTTY | O_NONBLOCK) or exit 1;
        my $n = pack("L", 0); ioctl($t, 0x541B, $n) or exit 1; print unpack("L", $n)' "$1" 2>/dev/null || echo 0
}
# Sends a key, then waits for its effect on a row: key row text.
key_row() {
    tm send-keys -t smoke "$1"
    wait_row "key $1" "$2" "$3"
}
named_keys() {
    press 4 "keys" "<M>  Dump DPR QZ27T side" || return
    # effect menu: Ctrl+Up/Down step K by 10, Ctrl+Left/Right step P by 20 (the legend's
    # <CLf><CRg>, partners of Del and Shift+F1)
    tm send-keys -t smoke E
    wait_row "keys: effect menu" 12 "<CUp><CDn>  K:128" || return
    key_row C-Up 12 "K:138" || return
    key_row C-Down 12 "K:128" || return
    key_row C-Left 14 "P:0148" || return
    key_row C-Right 14 "P:0128" || return
    tm send-keys -t smoke C-IC C-DC
    key_row Up 12 "K:129" || return
    expect_row "keys: Ctrl+Ins, Ctrl+Del" 14 "P:0128"
    expect_row "keys: Ctrl+Ins, Ctrl+Del" 1 "nCH:0"
    press q "keys: back" "<M>  Dump DPR QZ27T side" || return
    # genlock reference phase: a cursor key steps 1, 10 with Shift, 100 with Ctrl, 10000
    # with Alt; Esc leaves the editor
    press V "keys: video menu" "<F> TP Ref Phase" || return
    # The effect menu's keys above may have come within the 0.1 s a key counts as held: the
    # editor would take Ctrl+Left as held when it opens.
    sleep 0.3
    tm send-keys -t smoke F
    wait_row "keys: phase editor" 10 "Ofs:0000000 Line:0000" || return
    # The editor reads keys as held: a terminal's key counts as held for 0.1 s, and a key
    # steps once when none was held before it.
    held_row() {
        sleep 0.3
        key_row "$@"
    }
    held_row Right 10 "Ofs:0000001" || return
    held_row S-Right 10 "Ofs:0000011" || return
    held_row C-Right 10 "Ofs:0000111" || return
    held_row M-Right 10 "Ofs:0010111" || return
    held_row C-Left 10 "Ofs:0010011" || return
    held_row S-Down 10 "Line:0010" || return
    tm send-keys -t smoke Escape
    wait_gone "keys: phase editor left" "Ofs:0010011" || return
    press Escape "keys: back" "<M>  Dump DPR QZ27T side" || return
    press M "keys: DPR editor" "Buf Offset: <CPu><CPd><CHome>" || return
    wait_row "keys: DPR editor" 3 "0000  " || return
    # offsets: Ctrl+PgDn 1024 on, Ctrl+PgUp back, Ctrl+End the last view, Ctrl+Home the first
    key_row C-NPage 3 "0400  " || return
    key_row PPage 3 "0300  " || return
    key_row C-PPage 3 "0000  " || return
    key_row NPage 3 "0100  " || return
    key_row C-End 3 "3F00  " || return
    key_row C-Home 3 "0000  " || return
    key_row F2 18 "<F1-F8> Module 2" || return
    key_row S-F2 3 "3F00  " || return
    key_row S-F4 3 "0000  " || return
    key_row S-F3 3 "0400  " || return
    press Escape "keys: back" "<M>  Dump DPR QZ27T side" || return
    press L "keys: LowRes" "<E> Waveform" || return
    # The line monitor's first look for a key says that its graphics are off-screen, for
    # 2 s; a key typed before the notice came is the screen's, and the notice has its time.
    # The program is held still (SIGSTOP) while E and Right are typed, so both are there
    # before the notice, however busy the machine: what stays is the notice in the record,
    # and the screen moved on by Right once it has gone.
    hold_while_typed "keys: line monitor" 4 E Right || return
    said "keys: notice" "graphics shown off-screen" 60 || return
    wait_gone "keys: notice" "graphics shown off-screen" || return
    wait_row "keys: a key typed before the notice" 12 "Pix: 0016" || return
    key_row C-Right 12 "Pix: 0017" || return
    key_row C-Left 12 "Pix: 0016" || return
    key_row DC 12 "Pix: 0015" || return
    key_row S-F1 12 "Pix: 0016" || return
    key_row Left 12 "Pix: 0000" || return
    key_row End 12 "Pix: 0479" || return
    key_row Home 12 "Pix: 0000" || return
    key_row Down 7 "Lin: 101" || return
    key_row Up 7 "Lin: 100" || return
    key_row NPage 7 "Lin: 116" || return
    key_row C-PPage 7 "Lin: 001" || return
    key_row C-NPage 7 "Lin: 270" || return
    press Escape "keys: back again" "<E> Waveform" || return
    # file selector: it opens on the file pane; Shift+Tab twice goes back to the path pane
    # (Tab twice would end on the directory pane), Tab on to the directory pane
    tm send-keys -t smoke S
    wait_row "keys: file selector" 22 "File Sel Keys: Lf Rg Tab Up Dw" || return
    tm send-keys -t smoke BTab
    key_row BTab 22 "File Sel Keys: Lf Rg Tab A-Z" || return
    key_row Tab 22 "File Sel Keys: Lf Rg Tab Up Dw Pup Pdw Home End A-Z 0-9 Enter Esc Ins" || return
    press Escape "keys: back from the selector" "<E> Waveform" || return
    press Escape "keys: test screen" "<M>  Dump DPR QZ27T side" || return
    press Q "keys: main menu" "0 Tst ZJ TSD   - PMA Menu" || return
    # (Shift+F8 of the top menu and Ctrl+F1-F4 of the retimer screen: the term-* groups)
    tm send-keys -t smoke C-c
}
group_keys() {
    extra_env="DISPLAY= WAYLAND_DISPLAY="
    run_case "named keys" named_keys
    extra_env=""
}

# Keys typed apart while the program detects the unit, before any screen asks for a key, are
# the keys typed, each when it was typed, and wait for the main menu: Esc then 7 is the Esc
# key (nothing there) and the test-point prompt, not Alt+7; Esc, O, r is not the keypad's 2
# (production test 2) but three keys, the r opening the Reset Menu.
# Sends the keys 0.25 s apart while the start-up waits for a module's boot, on a unit whose
# module of slot 1 boots 25 s after its power comes (the others in 2 s): the wait lasts until
# it has booted, whatever is typed, and keeps the keys. They are typed once the others have
# booted, with over 20 s of the wait left. False when the main menu was up before they were
# all typed.
type_while_busy() {
    local name=$1 key
    shift
    # (on the pane: the record holds only the digits that changed)
    wait_for "$name" "Wait QZ27T boot (10111111)" 60 || return 1
    for key in "$@"; do
        tm send-keys -t smoke "$key"
        sleep 0.25
    done
    if pane | grep -qF "0 Tst ZJ TSD"; then
        fail "$name" "the main menu was up before the keys were typed: too late to tell"
        return 1
    fi
}
group_busy() {
    sed 's/"slots": {}/"slots": {"1": {"boot_delay_ms": 25000}}/' "$src/data/sim/default.json" > "$tmp/slowboot.json"
    grep -qF '"1": {"boot_delay_ms": 25000}' "$tmp/slowboot.json" ||
        { fail "busy" "the shipped scenario no longer has the power PICs' slots to slow one down"; return; }
    extra_env="K7Q_SIM=$tmp/slowboot.json"
    if launch "busy: Esc, 7" && type_while_busy "busy: Esc, 7" Escape 7; then
        if wait_row "busy: Esc, 7" 24 "tp?"; then
            send_ctrl_c
            expect_restored "busy: Esc, 7"
        fi
    fi
    end_session
    if launch "busy: Esc, O, r" && type_while_busy "busy: Esc, O, r" Escape O r; then
        if wait_for "busy: Esc, O, r" "Reset Menu" 60; then
            pane | grep -qF "Test_fpll" && fail "busy: Esc, O, r" "a production test was started"
            send_ctrl_c
            expect_restored "busy: Esc, O, r"
        fi
    fi
    end_session
    extra_env=""
}

# A terminal too small says so, on the terminal and on stderr, and waits: made large
# enough the program goes on; a key ends it instead.
group_sizes() {
    rows=24
    if launch "small terminal"; then
        if wait_for "small terminal" "Terminal is 80x24: needs 80x25" 60; then
            tm resize-window -t smoke -x 80 -y 25
            if wait_for "small terminal: enlarged" "0 Tst ZJ TSD   - PMA Menu" 60; then
                send_q
                expect_restored "small terminal"
            fi
        fi
    fi
    end_session
    rows=20
    if launch "tiny terminal"; then
        if wait_for "tiny terminal" "Terminal is 80x20: needs 80x25" 60; then
            grep -qF "k7q: Terminal is 80x20: needs 80x25" "$tmp/err" ||
                fail "tiny terminal" "not said on stderr while waiting: $(cat "$tmp/err")"
            send_q
            if wait_for "tiny terminal: key" "EXITED:" 30; then
                pane | grep -q "EXITED:1" || fail "tiny terminal: key" "the program did not exit with code 1"
                expect_modes "tiny terminal"
            fi
        fi
    fi
    end_session
    rows=25
    run_case "shrunk mid-run" shrink_keys
}

# Made too small while it runs: the screen is not shown cut, the terminal says why at its top
# left, each time, and takes no key meanwhile (the main menu's 1 would start a production
# test unseen); made large enough, the screen is shown whole again.
shrink_keys() {
    local i
    for i in 1 2; do
        tm resize-window -t smoke -x 70 -y 20
        wait_for "shrunk $i" "Terminal is 70x20: needs 80x25." 60 || return
        expect_row "shrunk $i" 1 "Terminal is 70x20: needs 80x25."
        pane | grep -qF "Tst ZJ" && fail "shrunk $i" "the cut screen is still shown"
        tm send-keys -t smoke 1
        sleep 1
        tm resize-window -t smoke -x 80 -y 25
        wait_for "grown $i" "0 Tst ZJ TSD   - PMA Menu     R Reset Menu" 60 || return
        expect_row "grown $i" 1 "┌──────"
        expect_row "grown $i" 23 "└──────"
        pane | grep -qF "Terminal is" && fail "grown $i" "the notice stayed"
    done
    sleep 1
    pane | grep -qF "Test_fpll" && fail "shrunk" "a key typed while the screen was hidden was taken"
    # Shrunk below the notice's own size it shows what fits, and Ctrl+C still ends the program.
    tm resize-window -t smoke -x 20 -y 2
    wait_for "tiny" "Terminal is 20x2: ne" 60 || return
    tm send-keys -t smoke C-c
    wait_for "tiny: Ctrl+C" "EXITED:" 30 || return
    tm resize-window -t smoke -x 80 -y 25
}

# Under each terminal type the program works on. tmux sends its own keys whatever the type
# (xterm's), and the type's description adds what its terminal would send: the keys a screen
# names reach it, and where a key means nothing, no key of its sequence acts (a prompt shows
# every character that comes through).
all_fkeys() {
    local m f
    for m in "" S- C- M- C-S- M-S- C-M- C-M-S-; do
        for f in 1 2 3 4 5 6 7 8 9 10 11 12; do printf '%s ' "${m}F$f"; done
    done
}
term_keys() {
    local t=$1
    # the interface-board top menu: Shift+F8 opens the IP test tools
    press S "$t: top menu" "<sF8> T9B TstIP Menu" || return
    press S-F8 "$t: Shift+F8" "ZQVA T9B Test IP" || return
    press Escape "$t: top menu again" "<sF8> T9B TstIP Menu" || return
    # Alt with a key as rxvt and PuTTY send it, an ESC before the key's sequence, is the key:
    # Alt+Shift+F8 (ESC ESC [ 19 ; 2 ~) opens the IP test tools. (Cut after its first ESC
    # it is still the key: the decoder's tests, on a clock that no load can hold up.)
    tm send-keys -t smoke -H 1b 1b 5b 31 39 3b 32 7e
    wait_for "$t: Alt+Shift+F8 as ESC and the key" "ZQVA T9B Test IP" 60 || return
    press Escape "$t: top menu once more" "<sF8> T9B TstIP Menu" || return
    # the retimer screen: Ctrl+F1 asks for a PMA register, Ctrl+F2 its value, Ctrl+F3
    # recalibrates (its line shows for 1 s: the record keeps it), Ctrl+F4 dumps the registers
    # into the program directory and names the file
    press D "$t: DF410 menu" "ZQVA DF410 Menu" || return
    press F1 "$t: retimer screen" "HEO/VEO" || return
    # Without a display the screen's first look for a key says once that its graphics are
    # off-screen; a key typed while the notice shows is the notice's.
    said "$t: notice" "No display: graphics shown off-screen" 60 || return
    wait_gone "$t: notice" "No display: graphics shown off-screen" || return
    key_row C-F1 24 "PMA Add Reg in R/T+hexa [" || return
    tm send-keys -t smoke T 1 2 Enter
    key_row C-F2 24 "PMA T012, Value hexa [" || return
    tm send-keys -t smoke Enter
    tm send-keys -t smoke C-F3
    said "$t: Ctrl+F3" "User Recalibration" 60 || return
    rm -f "$tmp/prog/DumpPMA.txt"
    tm send-keys -t smoke C-F4
    wait_file "$t: Ctrl+F4" "$tmp/prog/DumpPMA.txt" 60 || return
    said "$t: Ctrl+F4" "File saved: " 60 || return
    said "$t: Ctrl+F4" "/DumpPMA.txt" 60 || return
    local lines
    lines=$(grep -c "" "$tmp/prog/DumpPMA.txt")
    [ "$lines" -eq 513 ] || fail "$t: Ctrl+F4" "DumpPMA.txt holds $lines lines, not a heading and 512 registers"
    # (one Esc at a time: Esc keys that come together are Alt+Esc)
    press Escape "$t: back to the DF410 menu" "ZQVA DF410 Menu" || return
    press Escape "$t: back to the top menu" "<sF8> T9B TstIP Menu" || return
    tm send-keys -t smoke Escape
    back_in_menu "$t: back from the top menu" || return
    # the HPS picture editor: Shift+F3 steps 4 KB on, Shift+F4 back to the start
    press 4 "$t: test menu" "<M>  Dump DPR QZ27T side" || return
    press L "$t: LowRes" "<E> Waveform" || return
    tm send-keys -t smoke U
    wait_row "$t: HPS editor" 1 "Add MB:0448 KB:0000" || return
    key_row S-F3 1 "Add MB:0448 KB:0004" || return
    key_row S-F4 1 "Add MB:0448 KB:0000" || return
    press Escape "$t: back to LowRes" "<E> Waveform" || return
    press Escape "$t: back to the test menu" "<M>  Dump DPR QZ27T side" || return
    tm send-keys -t smoke Q
    back_in_menu "$t: back to the main menu" || return
    # every F-key with every modifier, Alt with letters and digits, and the editing keys
    # with modifiers, at the main menu's prompt for a test point: no character may come
    # through (F5's "1", Alt+Q's "q" would start a test or end the program at the menu)
    tm send-keys -t smoke 7
    wait_row "$t: prompt" 24 "tp?" || return
    # shellcheck disable=SC2046
    tm send-keys -t smoke M-Escape $(all_fkeys) M-q M-Q M-p M-1 M-\[ M-O C-IC C-DC S-Up M-Up C-S-Left M-Home \
        S-End M-PPage C-NPage BTab
    tm send-keys -t smoke Z
    wait_row "$t: prompt" 24 "Z" || return
    local row
    row=$(pane | sed -n 24p)
    [ "${row%"${row##*[! ]}"}" = "tp? Z" ] || fail "$t: keys meaning nothing" "the prompt shows \"$row\""
    tm send-keys -t smoke C-c
}
group_term() {
    extra_env="TERM=$1 DISPLAY= WAYLAND_DISPLAY="
    run_case "TERM=$1" term_keys "$1"
    extra_env=""
}

# ---- the terminal's life under a shell with job control -----------------------------------

# A shell as a technician has it, interactive with job control, in a fresh 80x25 pane; the
# program started from it through the run script's launcher, which is the shell's job.
in_shell() { # name
    local name=$1 i
    rm -f "$tmp/before" "$tmp/after" "$tmp/err" "$tmp/mid"
    tm new-session -d -s smoke -x 80 -y 25 \
        "cd '$tmp'; exec env -i HOME='$tmp' PATH='$PATH' TERM=xterm-256color bash --norc --noprofile -i" ||
        { fail "$name" "tmux could not start a session"; return 1; }
    record_pane
    tm send-keys -t smoke "PS1='SH''> '; stty -g > before" Enter
    wait_for "$name" "SH>" 30 || return 1
    tm send-keys -t smoke "clear; LANG=C.UTF-8 LC_ALL= K7Q_CONFIG=\"$tmp/cfg\" DISPLAY= WAYLAND_DISPLAY= \
bash \"$src/scripts/launch.sh\" \"$bin\" 2> err" Enter
    for ((i = 0; i < 300; i++)); do
        launcher_pid > /dev/null && return 0
        sleep 0.1
    done
    fail "$name" "the launcher did not start"
    return 1
}
# After the program's end, at the shell's prompt: its exit code and the modes, as
# expect_restored wants them.
note_end() {
    wait_for "$1" "SH>" 30 || return 1
    tm send-keys -t smoke "echo EXITED:\$?; stty -g > after" Enter
}
# The launcher (the shell's child) and the program (the launcher's child).
launcher_pid() { pgrep -P "$(tm display-message -p -t smoke '#{pane_pid}')" -f launch.sh; }
program_pid() { pgrep -P "$(launcher_pid)" -x k7q; }
# A program that has ended: gone, only waiting to be reaped, or its number already another
# process's (beside a sweep that forks thousands of copies, numbers come round within seconds).
ended() {
    [ ! -e "/proc/$1" ] || [ "$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null)" = Z ] ||
        [ "$(cat "/proc/$1/comm" 2>/dev/null)" != k7q ]
}
# The shell's own modes and screen: the terminal as it was before the start.
expect_shell_terminal() { # name file
    local name=$1 state
    tm send-keys -t smoke "stty -g > $2" Enter
    for ((i = 0; i < 100; i++)); do
        [ -s "$tmp/$2" ] && break
        sleep 0.1
    done
    cmp -s "$tmp/before" "$tmp/$2" ||
        fail "$name" "tty modes not the shell's: $(cat "$tmp/before") -> $(cat "$tmp/$2" 2>/dev/null)"
    state=$(tm display-message -p -t smoke '#{alternate_on} #{cursor_flag} #{keypad_cursor_flag} #{keypad_flag}')
    [ "$state" = "0 1 0 0" ] ||
        fail "$name" "screen not given back (alternate screen, cursor shown, cursor keys and keypad in application mode: $state)"
}

# The launcher killed (run.sh killed: it is the launcher): the program ends, at the main menu
# and in the middle of loop test 1, and gives the screen back; nothing runs on. The shell,
# in front again at once, draws its prompt, which stays shown whenever the program's leave
# from its screen comes. (The program ends in well under a second on a quiet machine; the
# test waits up to a minute only so that one that never ends cannot hold it for ever.)
launcher_killed() { # name [keys to reach the place, then the text that shows it]
    local name=$1 launcher program i
    in_shell "$name" || return
    if wait_for "$name" "0 Tst ZJ TSD   - PMA Menu" 60; then
        if [ $# -gt 1 ]; then
            tm send-keys -t smoke 1
            wait_for "$name" "Press any key to continue" 60 || return
            tm send-keys -t smoke Enter
            # (once it runs: its results and the PMA settings are drawn; its set-up before
            # reads no key, and the end comes when the set-up has ended)
            wait_for "$name" "PMA_ADJ:" 60 || return
        fi
        launcher=$(launcher_pid)
        program=$(program_pid)
        if [ -z "$program" ]; then
            fail "$name" "no program under the launcher"
        else
            local t0 state
            t0=$(date +%s)
            kill -KILL "$launcher"
            while ! ended "$program" && (($(date +%s) - t0 < 60)); do sleep 0.1; done
            if ! ended "$program"; then
                state=$(awk '{print $3}' "/proc/$program/stat" 2>/dev/null)
                fail "$name" "the program ran on after its launcher was killed (state $state after a minute)"
                kill -KILL "$program" 2>/dev/null
            fi
            wait_for "$name" "SH>" 30 && wait_alternate_off "$name" && expect_shell_terminal "$name" after
        fi
    fi
    end_session
}

# The terminal back on its normal screen, within 30 s.
wait_alternate_off() {
    local i
    for ((i = 0; i < 150; i++)); do
        [ "$(tm display-message -p -t smoke '#{alternate_on}')" = 0 ] && return 0
        sleep 0.2
    done
    fail "$1" "the program's screen was not left"
    return 1
}

# Killed or crashed, the program cannot give the terminal back: the launcher does, and says
# which signal ended it.
program_killed() { # signal
    local name="program killed by $1" program
    runner="bash \"$src/scripts/launch.sh\""
    if start "$name"; then
        program=$(pgrep -P "$(cat "$tmp/pid")" -x k7q)
        kill -s "$1" "$program"
        if wait_for "$name" "EXITED:" 30; then
            pane | grep -qF "EXITED:$((128 + $(kill -l "$1")))" || fail "$name" "the launcher's exit code is not the signal's"
            grep -qF "k7q: ended by signal $1; the terminal was restored" "$tmp/err" ||
                fail "$name" "the launcher did not say so: $(cat "$tmp/err")"
            expect_modes "$name"
            local state
            state=$(tm display-message -p -t smoke '#{alternate_on} #{cursor_flag} #{keypad_cursor_flag} #{keypad_flag}')
            [ "$state" = "0 1 0 0" ] || fail "$name" "screen not restored: $state"
        fi
    fi
    end_session
    runner=""
}

# Ctrl+Z gives the terminal back to the shell and stops the job; fg brings the screen back
# whole and the keys go on. In the middle of a device action (loop test 1 running) it waits
# until the action is left.
suspend_and_fg() { # name menu
    local name=$1 i
    wait_for "$name" "Stopped" 60 || return 1
    expect_shell_terminal "$name" mid
    rm -f "$tmp/mid"
    tm send-keys -t smoke "clear; fg" Enter
    wait_for "$name" "0 Tst ZJ TSD   - PMA Menu" 60 || return 1
    for ((i = 0; i < 50; i++)); do
        [ "$(pane | sed -n '4,23p')" = "$2" ] && break
        sleep 0.2
    done
    [ "$(pane | sed -n '4,23p')" = "$2" ] || fail "$name" "the main menu is not shown whole after fg"
    pane | grep -qE "Stopped|fg|SH>" && fail "$name" "the shell's lines are left on the screen"
    return 0
}
suspended() {
    local name="Ctrl+Z" menu program
    in_shell "$name" || return
    wait_for "$name" "0 Tst ZJ TSD   - PMA Menu" 60 || return
    menu=$(pane | sed -n '4,23p')
    tm send-keys -t smoke C-z
    suspend_and_fg "$name at the main menu" "$menu" || return
    # the keys go on
    tm send-keys -t smoke 1
    wait_for "$name: a key after fg" "Press any key to continue" 60 || return
    tm send-keys -t smoke Enter
    # (once it runs: its results and the PMA settings are drawn)
    wait_for "$name" "PMA_ADJ:" 60 || return
    tm send-keys -t smoke C-z
    sleep 1
    program=$(program_pid)
    if [ "$(awk '{print $3}' "/proc/$program/stat")" = T ] || ! pane | grep -qF "Test_fpll_3G"; then
        fail "$name in loop test 1" "suspended in the middle of the loop test"
    fi
    tm send-keys -t smoke Escape
    suspend_and_fg "$name in loop test 1, then left" "$menu" || return
    tm send-keys -t smoke 7
    wait_row "$name: a key after fg" 24 "tp?" || return
    send_ctrl_c
    note_end "$name" && expect_restored "$name"
}

group_life() {
    local c
    for c in 'launcher_killed "launcher killed at the main menu"' \
        'launcher_killed "launcher killed in loop test 1" loop' 'program_killed KILL' 'program_killed SEGV' \
        'suspended'; do
        eval "$c"
        end_session
    done
}

for g in "${groups[@]}"; do
    case $g in
    ends | starts | display | keys | busy | sizes | life) "group_$g" ;;
    term-*) group_term "${g#term-}" ;;
    *)
        echo "FAIL: no group $g"
        failed=1
        ;;
    esac
done

if [ $failed -ne 0 ]; then
    echo "terminal smoke test FAILED"
    exit 1
fi
echo "terminal smoke test passed"
