# shellcheck shell=bash
# x_session.sh -- sourced by the scripts that run programs in a real X server: a private
# work folder, Xvfb with a window manager of their own, the processes they start (stopped,
# last started first, when the script ends), and waiting by polling with a deadline.
#
# Before sourcing: TOOL_PACKAGE, an associative array of the commands needed -> their
# Debian package (installed when missing and running as root); a key python3:MODULE is a
# module of Debian's Python. After: WORK, FAILURES, STARTED_PIDS and the functions below.
# Those for a game under test (start_game and what follows it) need xdotool, shoot
# ImageMagick's import, and the picture checks (pictures, changed_pixels, rmse) Pillow
# ([python3:PIL]=python3-pil).
#
# With TALVORIN_TEST_LIMIT (seconds; CTest sets it a little below its own timeout) a script
# still running then fails by name: the last PASS or FAIL line shows how far it got.
# With TALVORIN_RETRY_LOG, every step taken twice (retry) is also written there, for the
# summary of the run.

# ---------------------------------------------------------------- tools --------------
have_tool() {
    case $1 in
        python3:*) /usr/bin/python3 -c "import ${1#python3:}" >/dev/null 2>&1 ;;
        *) command -v "$1" >/dev/null 2>&1 ;;
    esac
}
ensure_tools() {
    local missing=() packages=() tool
    for tool in "${!TOOL_PACKAGE[@]}"; do
        have_tool "$tool" || missing+=("$tool")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    mapfile -t packages < <(for tool in "${missing[@]}"; do echo "${TOOL_PACKAGE[$tool]}"; done | sort -u)
    if [ "$(id -u)" -ne 0 ]; then
        echo "FAIL setup: missing ${missing[*]}; install with:" \
             "apt-get install -y --no-install-recommends ${packages[*]}" >&2
        exit 2
    fi
    echo "installing ${packages[*]} for: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    { apt-get install -y -qq --no-install-recommends "${packages[@]}" ||
        { apt-get update -qq && apt-get install -y -qq --no-install-recommends "${packages[@]}"; }
    } >/dev/null 2>&1 || { echo "FAIL setup: apt-get install ${packages[*]} failed" >&2; exit 2; }
    for tool in "${missing[@]}"; do
        have_tool "$tool" || { echo "FAIL setup: $tool still missing" >&2; exit 2; }
    done
}
ensure_tools

# ---------------------------------------------------------------- bookkeeping --------
WORK=$(mktemp -d "${TMPDIR:-/tmp}/talvorin-x.XXXXXX")
# A private config folder, so nobody's own window manager settings change what is seen.
export XDG_CONFIG_HOME=$WORK/config XDG_CACHE_HOME=$WORK/cache
unset WAYLAND_DISPLAY SDL_VIDEODRIVER
FAILURES=0
STARTED_PIDS=()  # X servers, window managers, programs and helpers, in start order

# Once a process has been waited for, its id may be reused: it is no longer ours to stop.
forget_pid() {
    local i
    for i in "${!STARTED_PIDS[@]}"; do
        [ "${STARTED_PIDS[i]}" = "$1" ] && unset 'STARTED_PIDS[i]'
    done
    STARTED_PIDS=("${STARTED_PIDS[@]}")
}

x_session_cleanup() {
    local i pid
    [ -n "$WATCH_PID" ] && kill "$WATCH_PID" 2>/dev/null && wait "$WATCH_PID" 2>/dev/null
    for ((i = ${#STARTED_PIDS[@]} - 1; i >= 0; i--)); do
        pid=${STARTED_PIDS[i]}
        kill -0 "$pid" 2>/dev/null && kill "$pid" 2>/dev/null
    done
    for ((i = ${#STARTED_PIDS[@]} - 1; i >= 0; i--)); do
        wait "${STARTED_PIDS[i]}" 2>/dev/null
    done
    rm -rf "$WORK"
}
trap x_session_cleanup EXIT
trap 'exit 3' INT TERM HUP

# The watch: past the limit it stops what the script waits on, so that the script's INT/TERM
# trap runs at once and its EXIT trap ends every process it started.
WATCH_PID=
if [ "${TALVORIN_TEST_LIMIT:-0}" -gt 0 ]; then
    (
        sleep "$TALVORIN_TEST_LIMIT" &
        sleeper=$!
        trap 'kill "$sleeper" 2>/dev/null; exit 0' TERM
        wait "$sleeper"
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
# measured ('rmse $LAST_RMSE').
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

# ---------------------------------------------------------------- X server + WM ------
# start_display <width>x<height> [Xvfb options...]: a fresh Xvfb on a free display number,
# with openbox; sets DISPLAY, SCREEN_XVFB and SCREEN_WM. Openbox names itself on the root
# window (what wmctrl -m reads) before it has taken in the windows already there, and a
# window mapped in between stays unmapped for good (2 in 60 beside a load). It is ready once
# it runs its --startup command, which it does just before its main loop.
start_display() {
    local size=$1 number_file=$WORK/display.$RANDOM
    shift
    Xvfb -displayfd 9 -screen 0 "${size}x24" -nolisten tcp -noreset "$@" \
        9>"$number_file" >"$WORK/xvfb.$size.log" 2>&1 &
    SCREEN_XVFB=$!
    STARTED_PIDS+=("$SCREEN_XVFB")
    if ! poll 10 test -s "$number_file"; then
        echo "FAIL setup: Xvfb ($size) did not start: $(tail -3 "$WORK/xvfb.$size.log")" >&2
        exit 2
    fi
    DISPLAY=:$(head -1 "$number_file")
    export DISPLAY
    local ready=$WORK/openbox.$size.ready
    rm -f "$ready"
    openbox --sm-disable --startup "touch $(printf %q "$ready")" >"$WORK/openbox.$size.log" 2>&1 &
    SCREEN_WM=$!
    STARTED_PIDS+=("$SCREEN_WM")
    if ! poll 10 test -e "$ready"; then
        echo "FAIL setup: openbox did not come up on $DISPLAY: $(tail -3 "$WORK/openbox.$size.log")" >&2
        exit 2
    fi
}

stop_display() {
    kill "$SCREEN_WM" "$SCREEN_XVFB" 2>/dev/null
    wait "$SCREEN_WM" "$SCREEN_XVFB" 2>/dev/null
    forget_pid "$SCREEN_WM"
    forget_pid "$SCREEN_XVFB"
    unset DISPLAY
}

has_focus() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]; }
# A press and release sent back to back: both land between two frames, a quick tap.
tap() { xdotool keydown --delay 0 "$1" keyup --delay 0 "$1"; }

# ---------------------------------------------------------------- the game -----------
# The script sets GAME_COMMAND (an array: the program and its arguments) and GAME_DIR, where
# it starts; WINDOW_TIMEOUT is how long its window may take to appear (seconds; it takes
# a fifth of a second, and the deadline only counts when it never comes) and WINDOW_NAME
# the pattern its title matches.
GAME_COMMAND=() GAME_DIR=. WINDOW_TIMEOUT=30 WINDOW_NAME='^TALVORIN$'
GAME_PID='' GAME_ERR='' WID='' EXIT_CODE=none EXIT_AFTER=0

find_window() {  # the game's own visible window whose title matches WINDOW_NAME, into WID
    WID=$(xdotool search --all --onlyvisible --pid "$GAME_PID" --name "$WINDOW_NAME" 2>/dev/null | head -1)
    [ -n "$WID" ]
}
window_or_gone() { find_window || process_gone "$GAME_PID"; }

# no_window_because: what there is of a game whose window did not show, for its FAIL line:
# whether it still runs and where its threads wait, and its windows, shown or not.
no_window_because() {
    local task window windows=
    if process_gone "$GAME_PID"; then
        echo "the game has ended"
        return
    fi
    for window in $(xdotool search --all --pid "$GAME_PID" 2>/dev/null); do
        windows+=" $window '$(xdotool getwindowname "$window" 2>/dev/null)'"
        command -v xwininfo >/dev/null &&
            windows+=" $(xwininfo -id "$window" 2>/dev/null | awk -F': *' '/Map State/ { print $2 }')"
    done
    echo -n "the game runs, its threads waiting in:"
    for task in /proc/"$GAME_PID"/task/*; do
        echo -n " $(cat "$task/wchan" 2>/dev/null)"
    done
    echo "; its windows:${windows:- none}"
}

# start_game <label>: starts the game and waits for its window to appear and to have the
# focus; a FAIL line, the game ended, and false when either does not come. The label names
# the FAIL lines and, made safe for a file name, the game's output files. A game that ends
# before its window shows fails at once.
start_game() {
    local file=$WORK/game.${1//[^A-Za-z0-9_.-]/_}
    GAME_ERR=$file.err
    (cd "$GAME_DIR" && exec "${GAME_COMMAND[@]}") >"$file.out" 2>"$GAME_ERR" &
    GAME_PID=$!
    STARTED_PIDS+=("$GAME_PID")
    WID=
    poll "$WINDOW_TIMEOUT" window_or_gone
    if ! find_window; then
        local because
        because="$(no_window_because); stderr: $(head -3 "$GAME_ERR")"
        fail "$1: window appears" "no visible window named $WINDOW_NAME in $WINDOW_TIMEOUT s: $because"
        end_game  # so that it takes no part in the next step
        return 1
    fi
    # The window manager gives a new window focus; asked for only if it did not.
    poll 3 has_focus "$WID" || xdotool windowactivate --sync "$WID" >/dev/null 2>&1
    if ! poll 5 has_focus "$WID"; then
        fail "$1: window gets focus" "focus is on $(xdotool getwindowfocus 2>/dev/null)"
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
        kill "$GAME_PID" 2>/dev/null
        wait "$GAME_PID" 2>/dev/null
        forget_pid "$GAME_PID"
    fi
}

# ---------------------------------------------------------------- pictures -----------
SHOT_COUNT=0
shoot() {  # the game window's client area into a new file, $SHOT
    SHOT_COUNT=$((SHOT_COUNT + 1))
    SHOT=$WORK/shot.$SHOT_COUNT.ppm
    # 8 bits a channel: by itself import writes 16, which nothing here needs.
    import -silent -window "$WID" -depth 8 "ppm:$SHOT" 2>/dev/null
}

# pictures <command> <argument...>: tests/support/pictures.py, which reads, compares and
# measures pictures with the project's own code (Pillow decodes them), the same way with
# every release's ImageMagick; parts of a file are FILE[WxH+X+Y]. A picture that cannot be
# read, or two that cannot be compared (another size or kind), print why and give false:
# that must never read as equal.
PICTURES_TOOL=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/pictures.py
pictures() { /usr/bin/python3 "$PICTURES_TOOL" "$@"; }

# changed_pixels <a> <b>: how many pixels differ; when the pictures cannot be compared, why
# instead and false.
changed_pixels() { pictures changed "$1" "$2"; }

# rmse <a> <b>: normalised root mean square difference, 0 (same) .. 1; when the pictures
# cannot be compared, why instead and false.
rmse() { pictures rmse "$1" "$2"; }

# picture_moves: two screenshots in a row differ in more than MOVED_MIN pixels and, where
# MOVED_MAX is set, in fewer than that (sets MOVED_PIXELS).
MOVED_MIN=100 MOVED_MAX='' MOVED_PIXELS=0
picture_moves() {
    local first
    shoot || return 1
    first=$SHOT
    shoot || return 1
    MOVED_PIXELS=$(changed_pixels "$first" "$SHOT") || return 1
    [ "$MOVED_PIXELS" -gt "$MOVED_MIN" ] && { [ -z "$MOVED_MAX" ] || [ "$MOVED_PIXELS" -lt "$MOVED_MAX" ]; }
}

# ---------------------------------------------------------------- another window -----
OTHER_PID='' OTHER=''
find_other() { OTHER=$(xdotool search --onlyvisible --name '^other-window$' 2>/dev/null | head -1); [ -n "$OTHER" ]; }
# open_other [geometry]: a small window, by default at the top-left corner.
open_other() {
    xmessage -title other-window -geometry "${1:-300x100+0+0}" "another window" >/dev/null 2>&1 &
    OTHER_PID=$!
    STARTED_PIDS+=("$OTHER_PID")
    poll 10 find_other
}
close_other() {
    kill "$OTHER_PID" 2>/dev/null
    wait "$OTHER_PID" 2>/dev/null
    forget_pid "$OTHER_PID"
}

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
