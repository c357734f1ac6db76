#!/usr/bin/env bash
# window_test.sh -- the real talvorin binary in a real X server (Xvfb) under a window
# manager (openbox), driven by real key events (xdotool) and checked by what the window
# shows (screenshots compared with the pictures in img/ by tests/support/pictures.py).
#
# Usage: window_test.sh <talvorin binary> <repo root with img/>
#
# Every check prints one PASS or FAIL line; the script exits non-zero when any failed.
# Nothing waits a fixed time for the game: every wait polls a condition with a deadline.
#
# A check's detail, and a step it hands to eval, are in single quotes: they are expanded
# when check runs them, not here.
# shellcheck disable=SC2016
set -u

BIN=${1:?usage: window_test.sh <talvorin binary> <repo root>}
ROOT=${2:?usage: window_test.sh <talvorin binary> <repo root>}
BIN=$(cd "$(dirname "$BIN")" && pwd)/$(basename "$BIN")
ROOT=$(cd "$ROOT" && pwd)

# ---------------------------------------------------------------- tools --------------
# command -> Debian 12 package
declare -A TOOL_PACKAGE=(
    [Xvfb]=xvfb [openbox]=openbox [xdotool]=xdotool [wmctrl]=wmctrl
    [xwininfo]=x11-utils [xprop]=x11-utils [xmessage]=x11-utils
    [import]=imagemagick [python3:PIL]=python3-pil
)

source "$(dirname "$0")/../support/x_session.sh"

[ -x "$BIN" ] || { echo "FAIL setup: no executable at $BIN" >&2; exit 2; }
[ -f "$ROOT/img/GameTitle.png" ] || { echo "FAIL setup: no img/GameTitle.png under $ROOT" >&2; exit 2; }

LAST_RMSE=- ARENA_DETAIL=- BARS=- GEOMETRY=-

# ---------------------------------------------------------------- the game -----------
GAME_COMMAND=("$BIN") GAME_DIR=$ROOT
# The enemy walks 10 px a frame; a repaint of a window that was blank changes all of it,
# which does not count as moving.
MOVED_MIN=500 MOVED_MAX=500000

# to_play: waits for the title (a tap during the Setup frame would be lost), taps Enter
# and waits for the arena.
to_play() {
    poll 5 title_shown && tap Return && poll 5 arena_shown
}

# ---------------------------------------------------------------- pictures -----------
REF=$WORK/ref
mkdir -p "$REF"
# The player is at x 40, y 940, over the floor chips of its tiles (rows from y 920).
made=$(pictures write "$ROOT/img/GameTitle.png" "$REF/title.ppm" --scale 240x135 &&
       pictures write "$ROOT/img/Map/mapChip.png[40x40+0+0]" "$REF/floor.ppm" &&
       pictures write "$ROOT/img/Map/mapChip.png[40x40+40+0]" "$REF/wall.ppm" &&
       pictures write "$REF/floor.ppm" "$REF/floors.ppm" --tile 80x120 &&
       pictures over "$ROOT/img/PlayerRightLife3.png" "$REF/floors.ppm[64x100+0+20]" "$REF/player.ppm") ||
    { echo "FAIL setup: reference pictures: $made" >&2; exit 2; }

# matches <picture> <reference> <limit>: sets LAST_RMSE (or why the two cannot be compared).
matches() {
    LAST_RMSE=$(rmse "$1" "$2") && less_than "$LAST_RMSE" "$3"
}
# fits <picture> <reference> <limit>: the same once the picture is scaled to the
# reference's size (each pixel the mean of its area).
fits() {
    LAST_RMSE=$(pictures rmse --fit "$1" "$2") && less_than "$LAST_RMSE" "$3"
}

TITLE_LIMIT=0.03
title_shown() {  # the window shows img/GameTitle.png, at whatever size the window has
    shoot || return 1
    fits "$SHOT" "$REF/title.ppm" "$TITLE_LIMIT"
}

# Wall tiles all round the ring, open floor inside and the player at its start.
WALL_TILES="0,0 1880,0 960,0 0,520 1880,520 0,1040 960,1040 1880,1040"
FLOOR_TILES="40,40 1840,40 1840,1000 480,200"  # the enemy can cover one of them at most
CHIP_LIMIT=0.02  # a player picture of fewer lives is 0.056 away
arena_shown() {
    local xy pairs=() values bad_walls="" floor_seen=0 i=0 player_ok=1
    shoot || return 1
    for xy in $WALL_TILES; do pairs+=("${SHOT}[40x40+${xy%,*}+${xy#*,}]" "$REF/wall.ppm"); done
    for xy in $FLOOR_TILES; do pairs+=("${SHOT}[40x40+${xy%,*}+${xy#*,}]" "$REF/floor.ppm"); done
    pairs+=("${SHOT}[64x100+40+940]" "$REF/player.ppm")
    # One value per pair, in that order: the walls, the floor tiles, the player.
    values=$(pictures rmse "${pairs[@]}") || { ARENA_DETAIL="tiles not compared: $values"; return 1; }
    mapfile -t values <<<"$values"
    for xy in $WALL_TILES; do
        less_than "${values[i]}" "$CHIP_LIMIT" || bad_walls+=" $xy:${values[i]}"
        i=$((i + 1))
    done
    for xy in $FLOOR_TILES; do
        less_than "${values[i]}" "$CHIP_LIMIT" && floor_seen=$((floor_seen + 1))
        i=$((i + 1))
    done
    LAST_RMSE=${values[i]}
    less_than "$LAST_RMSE" "$CHIP_LIMIT" && player_ok=0
    ARENA_DETAIL="walls off:${bad_walls:- none}; floor tiles seen $floor_seen/4; player rmse $LAST_RMSE"
    [ -z "$bad_walls" ] && [ "$floor_seen" -ge 3 ] && [ "$player_ok" -eq 0 ]
}

# ---------------------------------------------------------------- other windows ------
# The game's window, sleeping in the background, is covered by the other window and
# uncovered again: it must show again exactly what it showed before (a picture built up
# from many changed rectangles equals the whole frame sent at once).
REPAINT_DETAIL=-
same_as_before() {
    shoot || return 1
    local differ
    differ=$(changed_pixels "$BEFORE" "$SHOT")
    # shellcheck disable=SC2034  # read by check's detail
    REPAINT_DETAIL="$differ pixels differ"
    [ "$differ" = 0 ]
}
check_uncovered_repaint() {  # check_uncovered_repaint <name>; the other window has focus
    window_geometry
    shoot || return 1
    BEFORE=$SHOT
    xdotool windowmove --sync "$OTHER" $((CLIENT_X + 40)) $((CLIENT_Y + 40))
    xdotool windowmove --sync "$OTHER" 0 0
    check "$1" '$REPAINT_DETAIL' poll 5 same_as_before
}

# ---------------------------------------------------------------- CPU ----------------
check_sleeps() {  # check_sleeps <name>
    poll 3 quiet_for_a_moment
    measure_cpu 1.5
    local state
    state=$(awk '{ print $3 }' "/proc/$GAME_PID/stat")
    check "$1" 'cpu ticks $CPU_TICKS, wake-ups $CPU_SWITCHES, state $state' \
        test "$CPU_TICKS" -le "$IDLE_TICKS" -a "$CPU_SWITCHES" -le "$IDLE_SWITCHES" -a "$state" = S
}
check_runs() {  # check_runs <name>: the picture moves and the process works again
    local moved=no
    poll 5 arena_shown && poll 5 picture_moves && moved=yes
    measure_cpu 0.5
    check "$1" 'picture moves: $moved ($MOVED_PIXELS px), wake-ups in 0.5 s $CPU_SWITCHES' \
        test "$moved" = yes -a "$CPU_SWITCHES" -gt "$IDLE_SWITCHES"
}

# ---------------------------------------------------------------- geometry -----------
# window_geometry: CLIENT_X/Y/W/H of the client area, FRAME_L/R/T/B from the WM,
# WORK_X/Y/W/H the desktop's usable area.
window_geometry() {
    local info extents workarea
    info=$(xwininfo -id "$WID") || return 1
    CLIENT_X=$(awk '/Absolute upper-left X/ { print $NF }' <<<"$info")
    CLIENT_Y=$(awk '/Absolute upper-left Y/ { print $NF }' <<<"$info")
    CLIENT_W=$(awk '/^ *Width:/ { print $NF }' <<<"$info")
    CLIENT_H=$(awk '/^ *Height:/ { print $NF }' <<<"$info")
    extents=$(xprop -id "$WID" _NET_FRAME_EXTENTS | sed -n 's/.*= *//p' | tr -d ' ')
    IFS=, read -r FRAME_L FRAME_R FRAME_T FRAME_B <<<"${extents:-0,0,0,0}"
    workarea=$(xprop -root _NET_WORKAREA | sed -n 's/.*= *//p' | tr -d ' ')
    IFS=, read -r WORK_X WORK_Y WORK_W WORK_H _ <<<"$workarea"
    # shellcheck disable=SC2034  # read by check's detail
    GEOMETRY="client ${CLIENT_W}x${CLIENT_H} at $CLIENT_X,$CLIENT_Y, frame l$FRAME_L r$FRAME_R t$FRAME_T b$FRAME_B, usable ${WORK_W}x${WORK_H}+$WORK_X+$WORK_Y"
}

frame_inside_usable_area() {
    [ $((CLIENT_X - FRAME_L)) -ge "$WORK_X" ] && [ $((CLIENT_Y - FRAME_T)) -ge "$WORK_Y" ] &&
        [ $((CLIENT_X + CLIENT_W + FRAME_R)) -le $((WORK_X + WORK_W)) ] &&
        [ $((CLIENT_Y + CLIENT_H + FRAME_B)) -le $((WORK_Y + WORK_H)) ]
}

window_title_is_talvorin() {
    xprop -id "$WID" WM_NAME | grep -q '= "TALVORIN"$' &&
        xprop -id "$WID" _NET_WM_NAME | grep -q '= "TALVORIN"$'
}

client_size_is() { window_geometry && [ "$CLIENT_W" = "$1" ] && [ "$CLIENT_H" = "$2" ]; }

# ======================================================================================
TEST_START=$(now)
echo "talvorin window test: $BIN in $ROOT"

# ---- no display at all: one line on stderr, non-zero exit, no window -----------------
(cd "$ROOT" && exec env -u DISPLAY -u WAYLAND_DISPLAY timeout 10 "$BIN") \
    >"$WORK/nodisplay.out" 2>"$WORK/nodisplay.err"
status=$?
lines=$(wc -l <"$WORK/nodisplay.err")
# shellcheck disable=SC2034  # read by check's detail
said=$(head -c 200 "$WORK/nodisplay.err" | tr '\n' '|')
check "no display: exits non-zero with one stderr line" 'exit $status, $lines line(s): $said' \
    test "$status" -ne 0 -a "$status" -ne 124 -a "$lines" -eq 1

# ---- a screen that holds 1920 x 1080 ---------------------------------------------------
start_display 2560x1440 -bs

# Title, Enter to play, Esc back to the title, End to quit.
if start_game title-play-end; then
    poll 5 title_shown
    window_geometry
    check "2560x1440 screen: window title is TALVORIN" '$(xprop -id "$WID" WM_NAME)' window_title_is_talvorin
    check "2560x1440 screen: client area 1920x1080 inside the usable area" '$GEOMETRY' \
        eval 'client_size_is 1920 1080 && frame_inside_usable_area'
    check "title: window shows img/GameTitle.png" 'rmse $LAST_RMSE' poll 5 title_shown

    tap Return
    check "title, Enter tap: arena with wall ring, floor and player" '$ARENA_DETAIL' poll 5 arena_shown
    check "play: enemy moves" '$MOVED_PIXELS pixels changed between two screenshots' picture_moves

    tap Escape
    check "play, Esc tap: back to the title picture" 'rmse $LAST_RMSE' poll 5 title_shown

    tap End
    wait_game_exit 5
    check "title, End: quits with exit code 0" 'exit $EXIT_CODE after ${EXIT_AFTER}s' \
        test "$EXIT_CODE" = 0
    end_game
fi

# Minimised, then in the background: the game sleeps and comes back where it was.
if start_game pause; then
    to_play || fail "pause: reach play" "$ARENA_DETAIL"
    measure_cpu 1.5
    echo "     running in play: cpu ticks $CPU_TICKS, wake-ups $CPU_SWITCHES in 1.5 s"

    xdotool windowminimize --sync "$WID"
    check_sleeps "play, minimised: process sleeps"
    xdotool windowactivate --sync "$WID" >/dev/null 2>&1
    check_runs "play, restored: game runs again"
    check "play, restored: still in play (arena, player at start)" '$ARENA_DETAIL' poll 5 arena_shown

    # shellcheck disable=SC2119  # open_other's geometry is optional
    if open_other; then
        xdotool windowactivate --sync "$OTHER" >/dev/null 2>&1
        poll 5 has_focus "$OTHER"
        check_sleeps "play, focus on another window: process sleeps"
        check_uncovered_repaint "play, asleep, covered and uncovered: the same picture again"

        # Covered while running: kept above the game, which takes the focus back.
        wmctrl -i -r "$OTHER" -b add,above
        xdotool windowactivate --sync "$WID" >/dev/null 2>&1
        window_geometry
        xdotool windowmove --sync "$OTHER" $((CLIENT_X + 800)) $((CLIENT_Y + 500))
        poll 5 has_focus "$WID"
        check_runs "play, focused again: game runs again"
        xdotool windowmove --sync "$OTHER" 0 0
        check "play, running, uncovered: the whole arena shows again" '$ARENA_DETAIL' \
            poll 5 arena_shown
        close_other
    else
        fail "play, focus on another window" "xmessage window did not appear"
    fi

    wmctrl -i -c "$WID"
    wait_game_exit 5
    check "play, closed by the window manager: exit code 0" 'exit $EXIT_CODE after ${EXIT_AFTER}s' \
        test "$EXIT_CODE" = 0
    end_game
fi

# Closing through the window manager quits cleanly from every state.
for state in title play minimised; do
    start_game "close-$state" || continue
    case $state in
        title) poll 5 title_shown || fail "close in $state: title shown" "rmse $LAST_RMSE" ;;
        *) to_play || fail "close in $state: reach play" "$ARENA_DETAIL" ;;
    esac
    if [ "$state" = minimised ]; then
        xdotool windowminimize --sync "$WID"
        poll 3 quiet_for_a_moment
    fi
    wmctrl -i -c "$WID"
    wait_game_exit 5
    check "$state, closed by the window manager: exit code 0" 'exit $EXIT_CODE after ${EXIT_AFTER}s' \
        test "$EXIT_CODE" = 0
    end_game
done
stop_display

# ---- screens that do not hold 1920 x 1080 with its frame --------------------------------
# The window opens at the largest 16:9 size whose frame fits the usable area. 1920x1080 is
# the common case where only the frame is in the way.
largest() {  # the frame reaches the usable area's width or height (rounding aside)
    [ $((CLIENT_W + FRAME_L + FRAME_R)) -ge $((WORK_W - 3)) ] ||
        [ $((CLIENT_H + FRAME_T + FRAME_B)) -ge $((WORK_H - 3)) ]
}
sixteen_by_nine() { local d=$((CLIENT_W * 9 - CLIENT_H * 16)); [ "${d#-}" -le 16 ]; }
fitted() { window_geometry && sixteen_by_nine && frame_inside_usable_area && largest; }

letterboxed() {  # 1200x400: the picture 711x400 in the middle, black bars either side
    shoot || return 1
    BARS=$(pictures brightest "$SHOT" 240x400+0+0 240x400+960+0) && [ "$BARS" = "0 0" ] &&
        fits "${SHOT}[711x400+244+0]" "$REF/title.ppm" "$TITLE_LIMIT"
}

for screen in 1366x768 1920x1080; do
    start_display "$screen" -bs
    if start_game "screen-$screen"; then
        # The window manager may still be placing it: allow that time, then judge.
        poll 2 fitted
        check "$screen screen: window is 16:9, inside the usable area, as large as fits" \
            '$GEOMETRY' fitted

        if [ "$screen" = 1366x768 ]; then
            # The picture follows the window's size (wherever the window was placed).
            wmctrl -i -r "$WID" -e 0,0,0,1280,720
            poll 5 eval 'client_size_is 1280 720 && frame_inside_usable_area'
            check "1280x720 window: title picture scaled to fit" 'rmse $LAST_RMSE' \
                poll 5 title_shown
            wmctrl -i -r "$WID" -e 0,0,0,1200,400
            poll 5 client_size_is 1200 400
            check "1200x400 window: black bars left and right, title picture in the middle" \
                'bar maxima: $BARS, middle rmse $LAST_RMSE' poll 5 letterboxed

            # Play in a scaled window: only the changed rectangles are scaled and sent.
            wmctrl -i -r "$WID" -e 0,0,0,1280,720
            poll 5 eval 'client_size_is 1280 720'
            tap Return
            check "1280x720 window, play: the picture moves" '$MOVED_PIXELS pixels changed' \
                poll 5 picture_moves
            # shellcheck disable=SC2119  # open_other's geometry is optional
            if open_other; then
                xdotool windowactivate --sync "$OTHER" >/dev/null 2>&1
                poll 5 has_focus "$OTHER"
                poll 3 quiet_for_a_moment
                check_uncovered_repaint "1280x720 window, play, covered and uncovered: the same picture again"
                close_other
            else
                fail "1280x720 window: another window" "xmessage window did not appear"
            fi
        fi

        wmctrl -i -c "$WID"
        wait_game_exit 5
        check "$screen screen, closed by the window manager: exit code 0" \
            'exit $EXIT_CODE after ${EXIT_AFTER}s' test "$EXIT_CODE" = 0
        end_game
    fi
    stop_display
done

# ---- full screen: F11 and Alt+Enter there and back, on a 16:10 screen ----------------
# The picture keeps its 16:9 shape: 2560x1440 in the middle of 2560x1600, bars above and
# below; the game goes on as it was, without a pause.
fullscreen_shown() {  # the client area covers the screen, the title picture between bars
    window_geometry || return 1
    [ "$CLIENT_W" = 2560 ] && [ "$CLIENT_H" = 1600 ] && [ "$CLIENT_X" = 0 ] && [ "$CLIENT_Y" = 0 ] || return 1
    shoot || return 1
    MIDDLE="${SHOT}[2560x1440+0+80]"
    BARS=$(pictures brightest "$SHOT" 2560x80+0+0 2560x80+0+1520) && [ "$BARS" = "0 0" ]
}
full_title() { fullscreen_shown && fits "$MIDDLE" "$REF/title.ppm" "$TITLE_LIMIT"; }
full_play() {  # in play at full screen: not the title, and the picture moves
    fullscreen_shown && ! fits "$MIDDLE" "$REF/title.ppm" "$TITLE_LIMIT" && picture_moves
}

start_display 2560x1600 -bs
if start_game fullscreen; then
    poll 5 title_shown
    xdotool key F11
    check "title, F11: full screen, title picture between black bars" \
        'geometry $GEOMETRY; bar maxima: $BARS, middle rmse $LAST_RMSE' poll 5 full_title
    xdotool key F11
    check "title, F11 again: back in the 1920x1080 window with the title" '$GEOMETRY, rmse $LAST_RMSE' \
        poll 5 eval 'client_size_is 1920 1080 && title_shown'
    xdotool key alt+Return
    check "title, Alt+Enter: full screen, still on the title (Enter not passed on)" \
        'geometry $GEOMETRY; bar maxima: $BARS, middle rmse $LAST_RMSE' poll 5 full_title
    xdotool key alt+Return
    poll 5 eval 'client_size_is 1920 1080 && title_shown'

    to_play || fail "fullscreen: reach play" "$ARENA_DETAIL"
    xdotool key alt+Return
    check "play, Alt+Enter: full screen, the game goes on" 'geometry $GEOMETRY; bars $BARS; moved $MOVED_PIXELS px' \
        poll 5 full_play
    measure_cpu 0.5
    check "play, full screen: no pause" 'wake-ups in 0.5 s $CPU_SWITCHES' test "$CPU_SWITCHES" -gt "$IDLE_SWITCHES"
    xdotool key F11
    check "play, F11: back in the window, still in play where it was" '$GEOMETRY; $ARENA_DETAIL' \
        poll 5 eval 'client_size_is 1920 1080 && arena_shown'
    tap Escape
    check "play, Esc after the switches: back to the title" 'rmse $LAST_RMSE' poll 5 title_shown
    tap End
    wait_game_exit 5
    check "fullscreen game, End: exit code 0" 'exit $EXIT_CODE' test "$EXIT_CODE" = 0
    end_game
fi
stop_display

echo "window test took $(elapsed_since "$TEST_START")s, $FAILURES failure(s)"
[ "$FAILURES" -eq 0 ]
