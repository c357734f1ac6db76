# shellcheck shell=bash
# wayland_session.sh -- sourced by the scripts that run programs in a real Wayland
# compositor: a private work folder, a headless sway of their own (no GPU: wlroots' pixman
# renderer), a keyboard on its seat, key events through the virtual-keyboard protocol
# (wtype), screenshots through screencopy (grim), what is mapped from sway's tree, the
# processes they start (stopped, last started first, when the script ends) and waiting by
# polling with a deadline.
#
# sway refuses to run as root: as root, the compositor and every client run as the
# unprivileged user WAYLAND_USER (default nobody), with a runtime folder and a home of
# their own, and the programs under test are copied where that user can read them
# (copy_for_session); as anyone else, as that user.
#
# After sourcing: WORK, FAILURES, STARTED_PIDS and the functions below. Needs sway,
# swaymsg, wtype, grim, setpriv and Debian's python3 (tools/deps.sh test installs them); a missing
# one fails the setup by name.
#
# With TALVORIN_TEST_LIMIT (seconds; CTest sets it a little below its own timeout) a script
# still running then fails by name: the last PASS or FAIL line shows how far it got.

# ---------------------------------------------------------------- tools --------------
for tool in sway swaymsg wtype grim setpriv /usr/bin/python3; do
    command -v "$tool" >/dev/null 2>&1 ||
        { echo "FAIL setup: $tool missing (tools/deps.sh test installs it)" >&2; exit 2; }
done
{ [ -d /dev/shm ] && [ -w /dev/shm ]; } ||
    { echo "FAIL setup: no writable /dev/shm (the compositor hands keymaps over in shared memory)" >&2; exit 2; }

# ---------------------------------------------------------------- bookkeeping --------
WORK=$(mktemp -d "${TMPDIR:-/tmp}/talvorin-wayland.XXXXXX")
chmod 755 "$WORK"
unset DISPLAY WAYLAND_DISPLAY SWAYSOCK SDL_VIDEODRIVER
FAILURES=0
STARTED_PIDS=()  # compositors, programs and helpers, in start order

# The user the session runs as, and how a command is run as that user in the session's
# environment (only what the session sets: nothing of the caller's own desktop).
if [ "$(id -u)" -eq 0 ]; then
    WAYLAND_USER=${WAYLAND_USER:-nobody}
    { SESSION_UID=$(id -u "$WAYLAND_USER") && SESSION_GID=$(id -g "$WAYLAND_USER"); } ||
        { echo "FAIL setup: no user $WAYLAND_USER to run the compositor as" >&2; exit 2; }
    AS_USER=(setpriv --reuid="$SESSION_UID" --regid="$SESSION_GID" --clear-groups --)
else
    SESSION_UID=$(id -u) SESSION_GID=$(id -g)
    AS_USER=()
fi
SESSION_HOME=$WORK/home
SESSION_RUNTIME=$WORK/runtime
mkdir -p "$SESSION_HOME" "$SESSION_RUNTIME"
chmod 700 "$SESSION_RUNTIME"
[ "$(id -u)" -ne 0 ] || chown "$SESSION_UID:$SESSION_GID" "$SESSION_HOME" "$SESSION_RUNTIME"
SESSION_ENV=()  # set by start_compositor: WAYLAND_DISPLAY and SWAYSOCK

# as_user COMMAND...: in the session, as its user, with its environment alone.
as_user() {
    "${AS_USER[@]}" env -i PATH="$PATH" HOME="$SESSION_HOME" XDG_RUNTIME_DIR="$SESSION_RUNTIME" \
        XDG_CONFIG_HOME="$SESSION_HOME/config" XDG_CACHE_HOME="$SESSION_HOME/cache" \
        "${SESSION_ENV[@]}" "$@"
}
# spawn <output file> COMMAND...: as_user's COMMAND in the background, its output (both
# streams) into the file; SPAWNED is its process id (the command's own: it is exec'd in
# place of the subshell), added to STARTED_PIDS.
SPAWNED=
spawn() {
    local output=$1
    shift
    (exec "${AS_USER[@]}" env -i PATH="$PATH" HOME="$SESSION_HOME" XDG_RUNTIME_DIR="$SESSION_RUNTIME" \
        XDG_CONFIG_HOME="$SESSION_HOME/config" XDG_CACHE_HOME="$SESSION_HOME/cache" \
        "${SESSION_ENV[@]}" "$@") >"$output" 2>&1 &
    SPAWNED=$!
    STARTED_PIDS+=("$SPAWNED")
}

# copy_for_session <file or folder>...: copies into $WORK/files, readable by the session's
# user (a build may be in a folder that user cannot enter); the copies go with WORK.
copy_for_session() {
    mkdir -p "$WORK/files"
    cp -r "$@" "$WORK/files/" && chmod -R a+rX "$WORK/files"
}

# Once a process has been waited for, its id may be reused: it is no longer ours to stop.
forget_pid() {
    local i
    for i in "${!STARTED_PIDS[@]}"; do
        [ "${STARTED_PIDS[i]}" = "$1" ] && unset 'STARTED_PIDS[i]'
    done
    STARTED_PIDS=("${STARTED_PIDS[@]}")
}

# stop <pid>...: asks them to end (SIGTERM) and, past 5 s, makes them (SIGKILL: a program
# stuck in a lock, or one whose SIGTERM only queues a quit event it never reads); waits for
# each, and forgets it.
stop() {
    local pid waited=0
    kill "$@" 2>/dev/null
    for pid in "$@"; do
        while ! process_gone "$pid" && [ "$waited" -lt 100 ]; do
            sleep 0.05
            waited=$((waited + 1))
        done
        process_gone "$pid" || kill -KILL "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
        forget_pid "$pid"
    done
}

wayland_session_cleanup() {
    local i pids=()
    [ -n "$WATCH_PID" ] && kill "$WATCH_PID" 2>/dev/null && wait "$WATCH_PID" 2>/dev/null
    for ((i = ${#STARTED_PIDS[@]} - 1; i >= 0; i--)); do
        pids+=("${STARTED_PIDS[i]}")
    done
    [ ${#pids[@]} -eq 0 ] || stop "${pids[@]}"
    rm -rf "$WORK"
}
trap wayland_session_cleanup EXIT
trap 'exit 3' INT TERM HUP

# The watch: past the limit it stops what the script waits on, so that the script's INT/TERM
# trap runs at once and its EXIT trap ends every process it started.
WATCH_PID=
if [ "${TALVORIN_TEST_LIMIT:-0}" -gt 0 ]; then
    (
        sleep "$TALVORIN_TEST_LIMIT" &
        # shellcheck disable=SC2064  # the sleep's id, as it is now
        trap "kill $! 2>/dev/null; exit 0" TERM
        wait $!
        echo "FAIL $(basename "$0"): still running after its limit of $TALVORIN_TEST_LIMIT s;" \
             "stopped after the last line above"
        kill -TERM $$ 2>/dev/null
        for pid in $(pgrep -P $$); do
            [ "$pid" = "$BASHPID" ] || kill -TERM "$pid" 2>/dev/null
        done
    ) &
    WATCH_PID=$!
fi

source "$(dirname "${BASH_SOURCE[0]}")/retry.sh"  # retry <what>

pass() { echo "PASS $1${2:+ ($2)}"; }
fail() { echo "FAIL $1${2:+ ($2)}"; FAILURES=$((FAILURES + 1)); }

# check <name> <detail> <command...>: PASS or FAIL by the command's status, which it returns.
# The detail is expanded after the command has run, so it can show what the command
# measured ('$DIFFER pixels differ').
check() {
    local name=$1 template=$2 ok=0 detail
    shift 2
    "$@" || ok=1
    detail=$(eval "echo \"$template\"")
    if [ "$ok" -eq 0 ]; then pass "$name" "$detail"; else fail "$name" "$detail"; fi
    return "$ok"
}

process_gone() {  # exited (a zombie until waited for) or no longer there
    local state
    state=$(awk '{ print $3 }' "/proc/$1/stat" 2>/dev/null) || return 0
    [ -z "$state" ] || [ "$state" = Z ]
}

# ---------------------------------------------------------------- time ---------------
now() { echo "$EPOCHREALTIME"; }
elapsed_since() { awk -v a="$1" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.2f", b - a }'; }
less_than() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a < b) }'; }

# poll <timeout seconds> <command...>: true as soon as the command is, false at the deadline.
poll() {
    local deadline
    deadline=$(awk -v t="$EPOCHREALTIME" -v d="$1" 'BEGIN { printf "%.3f", t + d }')
    shift
    while :; do
        "$@" && return 0
        less_than "$EPOCHREALTIME" "$deadline" || return 1
        sleep 0.05
    done
}

# ---------------------------------------------------------------- the compositor -----
# start_compositor <width>x<height> [scale]: a fresh headless sway with one output of that
# size in pixels and that scale (default 1), and a keyboard on its seat; sets
# WAYLAND_DISPLAY and SWAYSOCK in SESSION_ENV, COMPOSITOR_PID and KEYBOARD_PID.
#
# Its windows float, borderless, where they ask to be (as on a stacking desktop; sway
# centres a new one on the output). Without a keyboard on the seat a client has no
# keyboard focus, and one that wtype makes for a single key comes and goes before the
# client has bound it: so one virtual keyboard stays for the whole session, as a real one
# would, and the keys that wtype then types reach the focused window.
COMPOSITOR_PID='' KEYBOARD_PID='' COMPOSITOR_LOG=''
start_compositor() {
    local size=$1 scale=${2:-1} ready=$SESSION_HOME/sway.ready config=$SESSION_HOME/sway.config
    COMPOSITOR_LOG=$WORK/sway.$size.$scale.log
    rm -f "$ready"
    # Run by sway once it is up, with its WAYLAND_DISPLAY and SWAYSOCK.
    cat >"$SESSION_HOME/ready.sh" <<EOF
#!/bin/sh
echo "\$WAYLAND_DISPLAY \$SWAYSOCK" >"$ready.part" && mv "$ready.part" "$ready"
EOF
    cat >"$config" <<EOF
output HEADLESS-1 resolution $size position 0 0 scale $scale
xwayland disable
default_border none
default_floating_border none
focus_on_window_activation focus
for_window [app_id=".*"] floating enable
exec $SESSION_HOME/ready.sh
EOF
    chmod 755 "$SESSION_HOME/ready.sh"
    chmod 644 "$config"
    SESSION_ENV=()
    spawn "$COMPOSITOR_LOG" WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
        sway --config "$config"
    COMPOSITOR_PID=$SPAWNED
    if ! poll 10 test -s "$ready"; then
        echo "FAIL setup: sway ($size, scale $scale) did not start: $(tail -3 "$COMPOSITOR_LOG")" >&2
        exit 2
    fi
    local display socket
    read -r display socket <"$ready"
    SESSION_ENV=(WAYLAND_DISPLAY="$display" SWAYSOCK="$socket")
    # wtype makes its keyboard at once and then waits a day before its one key.
    spawn "$WORK/keyboard.log" wtype -s 86400000 -k F24
    KEYBOARD_PID=$SPAWNED
    if ! poll 10 seat_has_keyboard; then
        echo "FAIL setup: no keyboard on sway's seat: $(tail -3 "$WORK/keyboard.log")" >&2
        exit 2
    fi
}

seat_has_keyboard() { as_user swaymsg -t get_inputs 2>/dev/null | grep -q '"type": "keyboard"'; }

stop_compositor() {
    stop "$KEYBOARD_PID" "$COMPOSITOR_PID"
    SESSION_ENV=()
    COMPOSITOR_PID='' KEYBOARD_PID=''
}

sway_command() { as_user swaymsg "$@" >/dev/null; }  # sway_command <command...>: true if sway did it

# ---------------------------------------------------------------- windows ------------
# window_of <pid>: WIN_X WIN_Y WIN_W WIN_H (the window's content on the output, in the
# output's logical units), WIN_FOCUSED, WIN_VISIBLE, WIN_FULLSCREEN (1 or 0), WIN_TITLE and
# WIN_APP_ID of the mapped window of that process; false when it has none.
WIN_X=0 WIN_Y=0 WIN_W=0 WIN_H=0 WIN_FOCUSED=0 WIN_VISIBLE=0 WIN_FULLSCREEN=0 WIN_TITLE='' WIN_APP_ID=''
# shellcheck disable=SC2034  # read by the scripts that source this file
window_of() {
    local line
    line=$(as_user swaymsg -t get_tree 2>/dev/null | /usr/bin/python3 -c '
import json, sys
def nodes(node):
    yield node
    for child in node.get("nodes", []) + node.get("floating_nodes", []):
        yield from nodes(child)
try:
    tree = json.load(sys.stdin)
except ValueError:  # no compositor to answer
    sys.exit(1)
for node in nodes(tree):
    if node.get("pid") == int(sys.argv[1]):
        r, w = node["rect"], node["window_rect"]
        print(r["x"] + w["x"], r["y"] + w["y"], w["width"], w["height"],
              int(bool(node.get("focused"))), int(bool(node.get("visible"))),
              int(node.get("fullscreen_mode", 0) != 0), node.get("app_id") or "-", node.get("name") or "")
        break
' "$1") || return 1
    [ -n "$line" ] || return 1
    read -r WIN_X WIN_Y WIN_W WIN_H WIN_FOCUSED WIN_VISIBLE WIN_FULLSCREEN WIN_APP_ID WIN_TITLE <<<"$line"
}
# output_scale_is <scale>: the output's scale, by sway's get_outputs, is that (as 1 or 2).
OUTPUT_SCALE=-
output_scale_is() {
    OUTPUT_SCALE=$(as_user swaymsg -t get_outputs 2>/dev/null |
        /usr/bin/python3 -c 'import json, sys; print("%g" % json.load(sys.stdin)[0]["scale"])' 2>/dev/null)
    [ "$OUTPUT_SCALE" = "$1" ]
}

# ---------------------------------------------------------------- the game -----------
# The script sets GAME_COMMAND (an array: the program and its arguments, readable by the
# session's user), GAME_DIR (where it starts), GAME_SETUP_ENV (environment every start
# gets) and GAME_ENV (more of it, for the next starts);
# WINDOW_TIMEOUT is how long its window may take to appear (seconds; the deadline only
# counts when it never comes).
GAME_COMMAND=() GAME_DIR=. GAME_SETUP_ENV=() GAME_ENV=() WINDOW_TIMEOUT=30
GAME_PID='' GAME_OUT='' GAME_ERR='' EXIT_CODE=none EXIT_AFTER=0

game_window() { window_of "$GAME_PID"; }
window_or_gone() { game_window || process_gone "$GAME_PID"; }
game_has_focus() { game_window && [ "$WIN_FOCUSED" = 1 ]; }

# launch_game <label>: starts the game in the session without waiting for anything; its
# output goes to files named by the label ($GAME_OUT and $GAME_ERR).
launch_game() {
    local file=$WORK/game.${1//[^A-Za-z0-9_.-]/_}
    GAME_OUT=$file.out GAME_ERR=$file.err
    (cd "$GAME_DIR" && exec "${AS_USER[@]}" env -i PATH="$PATH" HOME="$SESSION_HOME" \
        XDG_RUNTIME_DIR="$SESSION_RUNTIME" "${SESSION_ENV[@]}" "${GAME_SETUP_ENV[@]}" "${GAME_ENV[@]}" \
        "${GAME_COMMAND[@]}") >"$GAME_OUT" 2>"$GAME_ERR" &
    GAME_PID=$!
    STARTED_PIDS+=("$GAME_PID")
}

# start_game <label>: starts the game and waits for its window to be mapped and to have the
# focus; a FAIL line, the game ended, and false when either does not come. A game that ends
# before its window shows fails at once.
start_game() {
    launch_game "$1"
    poll "$WINDOW_TIMEOUT" window_or_gone
    if ! game_window; then
        local because="the game runs"
        process_gone "$GAME_PID" && because="the game has ended"
        fail "$1: window appears" "no window mapped in $WINDOW_TIMEOUT s: $because; stderr: $(head -3 "$GAME_ERR")"
        end_game  # so that it takes no part in the next step
        return 1
    fi
    if ! poll 5 game_has_focus; then
        fail "$1: window gets the focus" "sway's tree: focused $WIN_FOCUSED"
        end_game
        return 1
    fi
}

# wait_game_exit <timeout>: sets EXIT_CODE (or "none" when still running) and EXIT_AFTER.
# shellcheck disable=SC2034  # read by the scripts that source this file
wait_game_exit() {
    local started
    started=$(now)
    if poll "$1" process_gone "$GAME_PID"; then
        wait "$GAME_PID"
        EXIT_CODE=$?
        forget_pid "$GAME_PID"
    else
        EXIT_CODE=none
    fi
    EXIT_AFTER=$(elapsed_since "$started")
}

end_game() {  # makes sure no game of a failed step lingers into the next one
    if [ -n "$GAME_PID" ] && ! process_gone "$GAME_PID"; then
        stop "$GAME_PID"
    fi
}

# ---------------------------------------------------------------- keys ---------------
# Each wtype is a keyboard of its own for its keys: a press and release back to back land
# between two frames, a quick tap.
tap() { as_user wtype -k "$1"; }
# chord <modifier key> <key>: the key tapped while the modifier's own key is held (chord
# Alt_L Return), as a keyboard sends it: SDL 3 takes Alt from its key, not from the
# compositor's modifier state alone.
chord() { as_user wtype -P "$1" -k "$2" -p "$1"; }
# hold <key> <milliseconds>: the key held that long; in the background (HOLD_PID), so that
# the script looks at the game meanwhile.
HOLD_PID=
hold() {
    spawn /dev/null wtype -P "$1" -s "$2" -p "$1"
    HOLD_PID=$SPAWNED
}
end_hold() {  # waits for the hold to end
    poll 10 process_gone "$HOLD_PID"
    stop "$HOLD_PID"
}

# ---------------------------------------------------------------- pictures -----------
# shoot: what the output shows of the game's window, in the output's pixels (so at scale 2
# twice its logical size each way), into a new file, $SHOT.
SHOT_COUNT=0
shoot() {
    SHOT_COUNT=$((SHOT_COUNT + 1))
    SHOT=$WORK/shot.$SHOT_COUNT.ppm
    game_window || return 1
    as_user grim -t ppm -g "$WIN_X,$WIN_Y ${WIN_W}x$WIN_H" - >"$SHOT" 2>/dev/null
}

# ---------------------------------------------------------------- another window -----
# open_other <command...>: another program's window, which sway focuses as it maps it (in
# the current folder; its output is dropped). A client made to take the focus just after a
# wtype keyboard is gone gets the seat's modifiers without a keymap from sway, which
# crashes clients that do not expect it (wev 1.0 does, as SDL 2.26 does): the script gives
# a program that copes, such as the game itself.
OTHER_PID=
other_mapped() { window_of "$OTHER_PID"; }
open_other() {
    spawn /dev/null "$@"
    OTHER_PID=$SPAWNED
    poll 10 other_mapped
}
close_other() { stop "$OTHER_PID"; }

# ---------------------------------------------------------------- CPU ----------------
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }  # <pid>: user + system CPU, clock ticks

# cpu_sample: "<utime+stime ticks> <context switches of all threads>" of the game.
cpu_sample() {
    local ticks switches=0 task
    ticks=$(cpu_ticks "$GAME_PID")
    for task in /proc/"$GAME_PID"/task/*/status; do
        switches=$((switches + $(awk '/ctxt_switches/ { s += $2 } END { print s + 0 }' "$task" 2>/dev/null)))
    done
    echo "$ticks $switches"
}

# measure_cpu <seconds>: sets CPU_TICKS and CPU_SWITCHES for that stretch.
CPU_TICKS=0 CPU_SWITCHES=0
# shellcheck disable=SC2034  # read by the scripts that source this file
measure_cpu() {
    local before after
    read -r -a before < <(cpu_sample)
    sleep "$1"
    read -r -a after < <(cpu_sample)
    CPU_TICKS=$((after[0] - before[0]))
    CPU_SWITCHES=$((after[1] - before[1]))
}

# A sleeping game: over 1.5 s next to no CPU time and no wake-ups, where a running one uses
# tens of ticks and wakes at least once a frame (90+ switches).
# shellcheck disable=SC2034  # read by the scripts that source this file
IDLE_TICKS=3 IDLE_SWITCHES=15

quiet_for_a_moment() {  # no thread of the game switched in the last 0.2 s
    measure_cpu 0.2
    [ "$CPU_SWITCHES" -eq 0 ]
}
