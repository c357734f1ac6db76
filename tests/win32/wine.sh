#!/usr/bin/env bash
# wine.sh -- Windows programs of the test run under Wine, all in one Wine prefix.
#   wine.sh prefix PREFIX                      a fresh prefix (the first boot takes ~16 s)
#   wine.sh run PREFIX PROGRAM [ARGS...]       runs a console program; its exit code
#   wine.sh replay PREFIX REPLAY COMPARE SCRIPT EXPECTED ACTUAL
#                                              a regression replay by the Windows replay
#                                              tool, its trace compared on Linux
#   wine.sh stop PREFIX                        waits for the prefix's Wine server to end
# With TALVORIN_TEST_LIMIT (seconds; CTest sets it a little below its own timeout) a step
# still running then fails by name, with what its program has written so far, and ends
# every process it started.
set -uo pipefail

source "$(dirname "$0")/wine_env.sh"
source "$(dirname "$0")/../support/retry.sh"
unset DISPLAY WAYLAND_DISPLAY  # these programs open no window

command -v wine >/dev/null || { echo "wine.sh: wine is not installed (tools/deps.sh test)" >&2; exit 2; }

action=${1:-}
export WINEPREFIX=${2:?usage: wine.sh prefix|run|replay|stop PREFIX ...}
shift 2

# Where the program's streams go: for a run, files of its own until it ends; for a replay,
# the trace and its stderr beside it.
OUT='' ERR=''
case "$action" in
  run) OUT=$(mktemp) ERR=$(mktemp) ;;
  replay) [ $# -eq 5 ] && OUT=$5 ERR=$5.err ;;
esac
cleanup() {
    wine_session_close
    [ -z "${WATCH_PID:-}" ] || kill "$WATCH_PID" 2>/dev/null
    [ "$action" != run ] || rm -f "$OUT" "$ERR"
}
trap cleanup EXIT
trap 'exit 124' TERM

# descendants PID: every process started by PID and by those.
descendants() {
    local child
    for child in $(pgrep -P "$1"); do
        echo "$child"
        descendants "$child"
    done
}

# The watch: past the limit it says how far the step got, then ends what the script started
# and the script itself.
WATCH_PID=
if [ "${TALVORIN_TEST_LIMIT:-0}" -gt 0 ]; then
    (
        sleep "$TALVORIN_TEST_LIMIT" &
        sleeper=$!
        trap 'kill "$sleeper" 2>/dev/null; exit 0' TERM
        wait "$sleeper"
        echo "FAIL wine.sh $action ${1:-}: still running after its limit of $TALVORIN_TEST_LIMIT s" >&2
        [ -s "$OUT" ] && { echo "--- the last lines of its output:"; tail -n 40 "$OUT"; } >&2
        [ -s "$ERR" ] && { echo "--- the last lines of its errors:"; tail -n 40 "$ERR"; } >&2
        for pid in $(descendants $$); do
            [ "$pid" = "$BASHPID" ] || kill -TERM "$pid" 2>/dev/null
        done
        kill -TERM $$
    ) &
    WATCH_PID=$!
fi

# Whether Wine gave up before the program ran: nothing on its output, and on its errors at
# most Wine's own words for a client that lost its server under it ("wine client error:",
# now and then as a Wine server is just ending). A program that ran and failed has said
# something of its own, and fails as it is.
wine_gave_up() {
    [ ! -s "$OUT" ] && ! grep -qv '^wine client error:' "$ERR"
}

# Runs the Windows program ("$@") in a session of wine_session_open's, whose log is kept in
# the prefix, and starts it once more when Wine gave up before it ran.
# wine_once PROGRAM [ARGS...]: its streams into OUT and ERR; its exit code. (In the
# background, so that the script takes the watch's signal at once.)
wine_once() {
    local status said
    wine_session_open "$WINEPREFIX/session.log"
    wine "$@" >"$OUT" 2>"$ERR" &
    wait $!
    status=$?
    if [ "$status" -ne 0 ] && wine_gave_up; then
        said="without a word"
        [ ! -s "$ERR" ] || said="saying: $(head -n 1 "$ERR")"
        retry "Wine ended $(basename "$1") at once ($status), $said; starting it once more"
        wine_session_end
        wine_session_open "$WINEPREFIX/session.log"
        wine "$@" >"$OUT" 2>"$ERR" &
        wait $!
        status=$?
    fi
    wine_session_close
    return "$status"
}

case "$action" in
  prefix)
    rm -rf "$WINEPREFIX"
    mkdir -p "$(dirname "$WINEPREFIX")"
    wineboot --init >/dev/null 2>&1 || { echo "wineboot --init failed" >&2; exit 1; }
    wineserver -w
    echo "Wine prefix ready in $WINEPREFIX"
    ;;
  run)
    wine_once "$@"
    status=$?
    cat "$OUT"
    cat "$ERR" >&2
    exit "$status"
    ;;
  replay)
    [ $# -eq 5 ] || { echo "usage: wine.sh replay PREFIX REPLAY COMPARE SCRIPT EXPECTED ACTUAL" >&2; exit 2; }
    replay=$1 compare=$2 script=$3 expected=$4 actual=$5
    mkdir -p "$(dirname "$actual")"
    # Run from the repository root, which holds the committed img/; the script by a
    # relative name, with Windows' separators.
    root=$(cd "$(dirname "$0")/../.." && pwd)
    relative=${script#"$root"/}
    cd "$root" || exit 2
    wine_once "$replay" "${relative//\//\\}"
    status=$?
    [ "$status" -eq 0 ] || { echo "talvorin-replay.exe $relative failed ($status): $(head -5 "$actual.err")" >&2; exit 1; }
    [ -s "$actual.err" ] && { echo "talvorin-replay.exe wrote on stderr: $(head -5 "$actual.err")" >&2; exit 1; }
    "$compare" "$expected" "$actual" || { echo "$relative: the Windows trace differs from $expected (actual kept in $actual)" >&2; exit 1; }
    echo "the Windows replay of $relative matches"
    ;;
  stop)
    wineserver -w
    ;;
  *)
    echo "usage: wine.sh prefix|run|replay|stop PREFIX ..." >&2
    exit 2
    ;;
esac
