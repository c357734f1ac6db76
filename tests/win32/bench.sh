#!/usr/bin/env bash
# bench.sh -- CPU per Play frame of talvorin.exe under Wine, beside an anchor measured in
# the same run: the same game presenting the usual way of small Win32 games, the whole back
# buffer stretched into the window every frame with StretchDIBits. Both run in a 1920x1080
# window in Xvfb (2560x1440) with openbox, standing in Play with no key held.
#
# Usage: bench.sh <talvorin.exe> <talvorin_stretch_anchor.exe> <repo root> <wine prefix> [SECONDS]
#
# Prints, per program, milliseconds of CPU per frame: its own; with Wine's own processes
# (wineserver and its services, which run for any Windows program); and with the X server.
set -u

GAME=${1:?usage: bench.sh <talvorin.exe> <anchor.exe> <repo root> <wine prefix> [SECONDS]}
ANCHOR=${2:?}
ROOT=$(cd "${3:?}" && pwd)
WINEPREFIX=$(cd "${4:?}" && pwd) || exit 2
export WINEPREFIX
SECONDS_MEASURED=${5:-10}

declare -A TOOL_PACKAGE=([Xvfb]=xvfb [openbox]=openbox [xdotool]=xdotool [wmctrl]=wmctrl [wine]=wine)
source "$(dirname "$0")/../support/x_session.sh"
source "$(dirname "$0")/wine_env.sh"
windows_cleanup() { wine_session_end; x_session_cleanup; }
trap windows_cleanup EXIT

ticks_of() { awk '{ s += $14 + $15 } END { print s + 0 }' "$@" 2>/dev/null; }
# Wine's own processes: those of this prefix other than the program measured.
wine_stats() {
    local pid
    for pid in /proc/[0-9]*; do
        pid=${pid#/proc/}
        [ "$pid" = "$GAME_PID" ] && continue
        { tr '\0' '\n' <"/proc/$pid/environ"; } 2>/dev/null | grep -qx "WINEPREFIX=$WINEPREFIX" &&
            echo "/proc/$pid/stat"
    done
}
hz=$(getconf CLK_TCK)

# measure <label> <exe>: starts it, goes to Play and measures.
measure() {
    wine_game_session "$WORK/wine-session.log"
    (cd "$ROOT" && exec "${WINE_GAME[@]}" "$2") >/dev/null 2>"$WORK/$1.err" &
    GAME_PID=$!
    STARTED_PIDS+=("$GAME_PID")
    local wid=
    find() { wid=$(xdotool search --onlyvisible --name '^TALVORIN$' 2>/dev/null | head -1); [ -n "$wid" ]; }
    poll 30 find || { echo "FAIL $1: no window; $(head -3 "$WORK/$1.err")"; return 1; }
    poll 5 has_focus "$wid" || xdotool windowactivate --sync "$wid" >/dev/null 2>&1
    sleep 2  # the title: pictures decoded, the window settled
    tap Return
    sleep 1
    local stats before_game before_wine before_x after_game after_wine after_x
    mapfile -t stats < <(wine_stats)
    before_game=$(ticks_of "/proc/$GAME_PID/stat")
    before_wine=$(ticks_of "${stats[@]}")
    before_x=$(ticks_of "/proc/$SCREEN_XVFB/stat")
    sleep "$SECONDS_MEASURED"
    after_game=$(ticks_of "/proc/$GAME_PID/stat")
    after_wine=$(ticks_of "${stats[@]}")
    after_x=$(ticks_of "/proc/$SCREEN_XVFB/stat")
    kill "$GAME_PID" 2>/dev/null
    wait "$GAME_PID" 2>/dev/null
    forget_pid "$GAME_PID"
    wine_session_end
    awk -v label="$1" -v g=$((after_game - before_game)) -v w=$((after_wine - before_wine)) \
        -v x=$((after_x - before_x)) -v s="$SECONDS_MEASURED" -v hz="$hz" 'BEGIN {
        frames = 60 * s; ms = 1000 / hz / frames
        printf "%-44s own %6.3f   +Wine %6.3f   +X server %6.3f   ms CPU per frame\n",
               label, g * ms, (g + w) * ms, (g + w + x) * ms
    }' | tee -a "$WORK/results"
}

start_display 2560x1440
echo "Play, 1920x1080 window, $SECONDS_MEASURED s each (CPU ticks of $((1000 / hz)) ms; frames counted at 60 a second)"
measure "talvorin.exe (changed rectangles)" "$GAME" || exit 1
measure "anchor: StretchDIBits, whole frame" "$ANCHOR" || exit 1
awk 'NR == 1 { game = $(NF - 9) } NR == 2 { anchor = $(NF - 9) }
     END { if (game > 0) printf "own CPU: the anchor uses %.1fx what talvorin.exe uses\n", anchor / game
           else printf "own CPU: talvorin.exe used less than one tick\n" }' "$WORK/results"
