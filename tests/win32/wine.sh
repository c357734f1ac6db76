#!/usr/bin/env bash
# wine.sh -- Windows programs of the test run under Wine, all in one Wine prefix.
#   wine.sh prefix PREFIX                      a fresh prefix (the first boot takes ~16 s)
#   wine.sh run PREFIX PROGRAM [ARGS...]       runs a console program; its exit code
#   wine.sh replay PREFIX REPLAY COMPARE SCRIPT EXPECTED ACTUAL
#                                              a regression replay by the Windows replay
#                                              tool, its trace compared on Linux
#   wine.sh stop PREFIX                        waits for the prefix's Wine server to end
set -uo pipefail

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
    wine "$@"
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
    wine "$replay" "${relative//\//\\}" >"$actual" 2>"$actual.err"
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
