#!/usr/bin/env bash
# wine.sh -- Windows programs of the test run under Wine, all in one Wine prefix.
#   wine.sh prefix PREFIX                      a fresh prefix (the first boot takes ~16 s)
#   wine.sh run PREFIX PROGRAM [ARGS...]       runs a console program; its exit code
#   wine.sh replay PREFIX REPLAY COMPARE SCRIPT EXPECTED ACTUAL
#                                              a regression replay by the Windows replay
#                                              tool, its trace compared on Linux
#   wine.sh stop PREFIX                        waits for the prefix's Wine server to end
set -uo pipefail

# Starts the Windows program ("$@") once more when Wine gave up before it ran: a non-zero
# exit with nothing written on either stream (now and then a client of a Wine server that
# is just ending). A program that ran and failed has said something, and fails as it is.
# wine_once OUT ERR PROGRAM [ARGS...]: its streams into those files; its exit code.
wine_once() {
    local out=$1 err=$2 status
    shift 2
    wine "$@" >"$out" 2>"$err"
    status=$?
    if [ "$status" -ne 0 ] && [ ! -s "$out" ] && [ ! -s "$err" ]; then
        echo "retry: wine.sh: Wine ended $(basename "$1") at once ($status), without a word; starting it once more" >&2
        [ -z "${TALVORIN_RETRY_LOG:-}" ] ||
            echo "wine.sh: Wine ended $(basename "$1") at once ($status); started once more" >>"$TALVORIN_RETRY_LOG"
        wineserver -w
        wine "$@" >"$out" 2>"$err"
        status=$?
    fi
    return "$status"
}

source "$(dirname "$0")/wine_env.sh"
unset DISPLAY WAYLAND_DISPLAY  # these programs open no window

command -v wine >/dev/null || { echo "wine.sh: wine is not installed (tools/deps.sh test)" >&2; exit 2; }

action=${1:-}
export WINEPREFIX=${2:?usage: wine.sh prefix|run|replay|stop PREFIX ...}
shift 2
case "$action" in
  prefix)
    rm -rf "$WINEPREFIX"
    mkdir -p "$(dirname "$WINEPREFIX")"
    wineboot --init >/dev/null 2>&1 || { echo "wineboot --init failed" >&2; exit 1; }
    wineserver -w
    echo "Wine prefix ready in $WINEPREFIX"
    ;;
  run)
    out=$(mktemp) err=$(mktemp)
    wine_once "$out" "$err" "$@"
    status=$?
    cat "$out"
    cat "$err" >&2
    rm -f "$out" "$err"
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
    wine_once "$actual" "$actual.err" "$replay" "${relative//\//\\}"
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
