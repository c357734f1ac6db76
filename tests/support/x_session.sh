# x_session.sh -- sourced by the scripts that run programs in a real X server: a private
# work folder, Xvfb with a window manager of their own, the processes they start (stopped,
# last started first, when the script ends), and waiting by polling with a deadline.
#
# Before sourcing: TOOL_PACKAGE, an associative array of the commands needed -> their
# Debian package (installed when missing and running as root). After: WORK, FAILURES,
# STARTED_PIDS and the functions below.

# ---------------------------------------------------------------- tools --------------
ensure_tools() {
    local missing=() packages=() tool
    for tool in "${!TOOL_PACKAGE[@]}"; do
        command -v "$tool" >/dev/null 2>&1 || missing+=("$tool")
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
        command -v "$tool" >/dev/null 2>&1 || { echo "FAIL setup: $tool still missing" >&2; exit 2; }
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

pass() { echo "PASS $1${2:+ ($2)}"; }
fail() { echo "FAIL $1${2:+ ($2)}"; FAILURES=$((FAILURES + 1)); }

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
# with openbox; sets DISPLAY, SCREEN_XVFB and SCREEN_WM.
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
    export DISPLAY=:$(head -1 "$number_file")
    openbox --sm-disable >"$WORK/openbox.$size.log" 2>&1 &
    SCREEN_WM=$!
    STARTED_PIDS+=("$SCREEN_WM")
    if ! poll 10 sh -c 'wmctrl -m 2>/dev/null | grep -qi openbox'; then
        echo "FAIL setup: openbox did not come up on $DISPLAY" >&2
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
