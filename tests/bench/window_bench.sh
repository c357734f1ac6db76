#!/usr/bin/env bash
# window_bench.sh -- what the game costs in a real window, next to a plain SDL2 loop of the
# same scene measured in the same run (sdl_anchor.cpp), under Xvfb with a window manager.
#
# Usage: window_bench.sh <talvorin> <sdl_anchor> <present_probe.so> <repo root> [seconds]
#
# For a 1:1 window (1920 x 1080 on a 2560 x 1440 screen) and a scaled one (the size the game
# picks on a 1600 x 900 screen), it prints:
#   - CPU per Play frame and per title frame, of the program and of the X server together
#     (CPU time over `seconds` of running, divided by the 60 frames a second both keep);
#   - the time from starting the process to the first title frame reaching the X server,
#     and the peak memory (VmHWM) by then, noted by present_probe.so (LD_PRELOAD).
# These are figures for people to read; nothing here passes or fails on a timing.
set -u

GAME=${1:?usage: window_bench.sh <talvorin> <sdl_anchor> <present_probe.so> <repo root> [seconds]}
ANCHOR=${2:?}
PROBE=${3:?}
ROOT=${4:?}
SECONDS_MEASURED=${5:-5}
for f in "$GAME" "$ANCHOR" "$PROBE"; do
    [ -e "$f" ] || { echo "window_bench: no $f" >&2; exit 2; }
done
declare -A TOOL_PACKAGE=([Xvfb]=xvfb [openbox]=openbox [xdotool]=xdotool [wmctrl]=wmctrl
                         [xwininfo]=x11-utils)
source "$(dirname "$0")/../support/x_session.sh"

HZ=$(getconf CLK_TCK)
GAME_DIR=$ROOT

# run <label> <scene> <command...>: starts the program under the probe, waits for its first
# title frame, goes to play if asked, and measures. Sets STARTUP_MS, PEAK_MB, FRAME_MS, SIZE.
run() {
    local label=$1 scene=$2 probe=$WORK/$1.$2.probe started before_app before_x after_app after_x
    shift 2
    rm -f "$probe"
    GAME_COMMAND=(env TALVORIN_PROBE="$probe" LD_PRELOAD="$PROBE" "$@")
    started=$EPOCHREALTIME
    start_game "$label.$scene" || exit 1
    if ! poll 10 grep -q title_shown_at "$probe" 2>/dev/null; then
        echo "window_bench: $label never showed its title: $(head -2 "$GAME_ERR")" >&2
        exit 1
    fi
    STARTUP_MS=$(awk -F= -v s="$started" '/title_shown_at/ { printf "%.0f", ($2 - s) * 1000 }' "$probe")
    PEAK_MB=$(awk -F= '/peak_rss_kb/ { printf "%.0f", $2 / 1024 }' "$probe")
    SIZE=$(xwininfo -id "$WID" | awk '/^ *Width:/ { w = $NF } /^ *Height:/ { h = $NF } END { print w "x" h }')
    # start_game has seen the window get the focus, so the key goes to the game.
    [ "$scene" = play ] && xdotool key --window "$WID" Return
    sleep 1  # past the first frames of the scene and any picture decoded in spare time
    before_app=$(cpu_ticks "$GAME_PID") before_x=$(cpu_ticks "$SCREEN_XVFB")
    sleep "$SECONDS_MEASURED"
    after_app=$(cpu_ticks "$GAME_PID") after_x=$(cpu_ticks "$SCREEN_XVFB")
    FRAME_MS=$(awk -v a=$((after_app - before_app)) -v x=$((after_x - before_x)) -v hz="$HZ" \
        -v s="$SECONDS_MEASURED" 'BEGIN { printf "%.2f (%.2f + X %.2f)", (a + x) / hz / s / 60 * 1000, a / hz / s / 60 * 1000, x / hz / s / 60 * 1000 }')
    wmctrl -i -c "$WID"
    wait_game_exit 5
    end_game
}

printf '%-34s %-26s %-26s\n' "" "plain SDL2 loop" "TALVORIN"
for screen in 2560x1440 1600x900; do
    start_display "$screen"
    WINDOW_NAME='^TALVORIN$'
    run game title "$GAME"
    game_size=$SIZE game_title=$FRAME_MS game_start=$STARTUP_MS game_peak=$PEAK_MB
    run game play "$GAME"
    game_play=$FRAME_MS
    WINDOW_NAME='^TALVORIN anchor$'
    run anchor title "$ANCHOR" title "${game_size%x*}" "${game_size#*x}"
    anchor_title=$FRAME_MS anchor_start=$STARTUP_MS anchor_peak=$PEAK_MB
    run anchor play "$ANCHOR" play "${game_size%x*}" "${game_size#*x}"
    anchor_play=$FRAME_MS
    stop_display
    echo "screen $screen, window $game_size:"
    printf '  %-32s %-26s %-26s\n' "CPU per Play frame, ms" "$anchor_play" "$game_play"
    printf '  %-32s %-26s %-26s\n' "CPU per title frame, ms" "$anchor_title" "$game_title"
    printf '  %-32s %-26s %-26s\n' "start to first title frame, ms" "$anchor_start" "$game_start"
    printf '  %-32s %-26s %-26s\n' "peak memory by then, MB" "$anchor_peak" "$game_peak"
done
