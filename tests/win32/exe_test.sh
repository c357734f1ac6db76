#!/usr/bin/env bash
# exe_test.sh -- the real talvorin.exe under Wine, in a real X server (Xvfb 2560x1440) under
# a window manager (openbox), driven by real key events (xdotool) and checked by what the
# window shows against the replay tool's frames, scaled by the shared scaler where the
# window is another size.
#
# Usage: exe_test.sh <talvorin.exe> <repo root> <wine prefix> <talvorin-replay> <scale_frame>
#
# Every check prints one PASS or FAIL line; the script exits non-zero when any failed.
# Nothing waits a fixed time for the game: every wait polls a condition with a deadline.
#
# A check's detail is in single quotes: check expands it once its step has run.
# shellcheck disable=SC2016
set -u

EXE=${1:?usage: exe_test.sh <talvorin.exe> <repo root> <wine prefix> <talvorin-replay> <scale_frame>}
absolute() { echo "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"; }
EXE=$(absolute "$EXE")
ROOT=$(cd "${2:?}" && pwd)
WINEPREFIX=$(cd "${3:?}" && pwd) || exit 2
export WINEPREFIX
REPLAY=$(absolute "${4:?}")
SCALE=$(absolute "${5:?}")

declare -A TOOL_PACKAGE=(
    [Xvfb]=xvfb [openbox]=openbox [xdotool]=xdotool [wmctrl]=wmctrl
    [xwininfo]=x11-utils [xmessage]=x11-utils
    [import]=imagemagick [python3:PIL]=python3-pil [wine]=wine
)
source "$(dirname "$0")/../support/x_session.sh"
source "$(dirname "$0")/wine_env.sh"

[ -f "$EXE" ] || { echo "FAIL setup: no talvorin.exe at $EXE" >&2; exit 2; }
[ -d "$WINEPREFIX" ] || { echo "FAIL setup: no Wine prefix at $WINEPREFIX" >&2; exit 2; }

# ---------------------------------------------------------------- references ---------
# The title and the first frames of play as the replay tool (the headless backend, the
# same compositor) draws them, and the title through the shared scaler.
REF=$WORK/ref
mkdir -p "$REF"
printf '3\n1 Enter\n3\n' >"$REF/script.txt"
(cd "$ROOT" && "$REPLAY" --frames "$REF" --at 3,7 "$REF/script.txt" >/dev/null) ||
    { echo "FAIL setup: the replay tool drew no reference frames" >&2; exit 2; }
made=$(pictures write "$REF/000003.png" "$REF/title.ppm" &&
       pictures write "$REF/000007.png[64x100+40+940]" "$REF/player.ppm" &&
       pictures write "$ROOT/img/Map/mapChip.png[40x40+40+0]" "$REF/wall.ppm") ||
    { echo "FAIL setup: reference pictures: $made" >&2; exit 2; }
scaled_title() {  # scaled_title <w> <h>: $REF/title.<w>x<h>.ppm
    [ -f "$REF/title.$1x$2.ppm" ] && return 0
    "$SCALE" "$REF/000003.png" "$1" "$2" "$REF/title.$1x$2.png" &&
        pictures write "$REF/title.$1x$2.png" "$REF/title.$1x$2.ppm"
}

# ---------------------------------------------------------------- the game -----------
GAME_COMMAND=("${WINE_GAME[@]}" "$EXE") GAME_DIR=$ROOT WINDOW_TIMEOUT=30
# Each game has a Wine session of its own, its desktop up before it (wine_game_session), so
# that the game's stderr (checked for crashes below) holds only its own words. Wine's
# processes end before the X server does.
trap 'end_game; wine_session_end; x_session_cleanup' EXIT

# ---------------------------------------------------------------- pictures -----------
DIFFER=-
# same_pixels <a> <b>: every pixel equal (sets DIFFER).
same_pixels() { DIFFER=$(changed_pixels "$1" "$2"); [ "$DIFFER" = 0 ]; }
SIZE=-
picture_size() { SIZE=$(pictures describe "$SHOT") && read -r _ SIZE _ <<<"$SIZE"; }  # WxH of $SHOT
shows() {  # shows <reference>: the client area is exactly that picture
    shoot || return 1
    picture_size
    same_pixels "$SHOT" "$1"
}
# shows_letterboxed <w> <h> <pw> <ph>: a w x h client area, the scaled title (pw x ph) in
# its middle and black bars around.
shows_letterboxed() {
    local x=$((($1 - $3) / 2)) y=$((($2 - $4) / 2)) bars
    shoot || return 1
    picture_size
    [ "$SIZE" = "$1x$2" ] || return 1
    bars=$(pictures brightest "$SHOT" "around:$3x$4+$x+$y") || return 1
    same_pixels "${SHOT}[$3x$4+$x+$y]" "$REF/title.$3x$4.ppm" && [ "$bars" = 0 ]
}
player_at_start() { shoot && same_pixels "${SHOT}[64x100+40+940]" "$REF/player.ppm"; }
player_left_start() { shoot && ! same_pixels "${SHOT}[64x100+40+940]" "$REF/player.ppm"; }
arena_shown() { shoot && same_pixels "${SHOT}[40x40+0+0]" "$REF/wall.ppm"; }
SHOTS=0
shots_seen() {  # the shots' golden core colour is on screen
    shoot || return 1
    SHOTS=$(pictures count "$SHOT" FFE693) && [ "$SHOTS" -gt 0 ]
}
GEOMETRY=-
geometry_is() {  # geometry_is <x> <y> <w> <h>: the client area on screen
    local info
    info=$(xwininfo -id "$WID") || return 1
    GEOMETRY=$(awk '/Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF }
                    /^ *Width:/ { w = $NF } /^ *Height:/ { h = $NF }
                    END { print x "," y " " w "x" h }' <<<"$info")
    [ "$GEOMETRY" = "$1,$2 $3x$4" ]
}

# ---------------------------------------------------------------- CPU ----------------
# Standing still: no frame drawn (two pictures a second apart are the same), next to no CPU
# time and no wake-ups.
stands_still() {  # stands_still <name>
    local first
    poll 3 quiet_for_a_moment  # the frame in flight ends
    shoot
    first=$SHOT
    measure_cpu 1.5
    shoot
    MOVED_PIXELS=$(changed_pixels "$first" "$SHOT")
    check "$1" 'in 1.5 s: cpu ticks $CPU_TICKS, wake-ups $CPU_SWITCHES; changed pixels $MOVED_PIXELS' \
        test "$CPU_TICKS" -le "$IDLE_TICKS" -a "$CPU_SWITCHES" -le "$IDLE_SWITCHES" -a "$MOVED_PIXELS" = 0
}

# ---------------------------------------------------------------- the run ------------
start_display 2560x1440
echo "     Xvfb 2560x1440 with openbox on $DISPLAY; Wine prefix $WINEPREFIX"

wine_game_session "$WORK/wine-session.log"
if start_game main; then
    check "title: the replay tool's frame, pixel for pixel, in a 1920x1080 client area" \
        '$SIZE, $DIFFER pixels differ' poll 20 shows "$REF/title.ppm"
    check "the game's process is talvorin.exe" '$(cat /proc/$GAME_PID/comm)' \
        grep -qi talvorin "/proc/$GAME_PID/comm"
    check "the window is centred on the work area" '$GEOMETRY' \
        geometry_is $(((2560 - 1920) / 2)) "$(xwininfo -id "$WID" | awk '/Absolute upper-left Y/ { print $NF }')" 1920 1080
    window_x=$(xwininfo -id "$WID" | awk '/Absolute upper-left X/ { print $NF }')
    window_y=$(xwininfo -id "$WID" | awk '/Absolute upper-left Y/ { print $NF }')

    # A smaller window: the picture scaled by the shared scaler, bars where it is not 16:9.
    scaled_title 1280 720 && scaled_title 1000 562
    xdotool windowsize --sync "$WID" 1280 720
    check "1280x720 window: the title exactly as the shared scaler makes it" \
        '$SIZE, $DIFFER pixels differ' poll 5 shows "$REF/title.1280x720.ppm"
    xdotool windowsize --sync "$WID" 1000 700
    check "1000x700 window: the scaled title between black bars" '$SIZE, $DIFFER pixels differ' \
        poll 5 shows_letterboxed 1000 700 1000 562
    xdotool windowsize --sync "$WID" 1920 1080
    xdotool windowmove --sync "$WID" "$window_x" "$window_y"
    check "1920x1080 again: the title 1:1" '$SIZE, $DIFFER pixels differ' poll 5 shows "$REF/title.ppm"

    # Full screen over the 2560x1440 screen and back, by F11 and by Alt+Enter.
    scaled_title 2560 1440
    full_title() { geometry_is 0 0 2560 1440 && shows "$REF/title.2560x1440.ppm"; }
    window_title() { geometry_is "$window_x" "$window_y" 1920 1080 && shows "$REF/title.ppm"; }
    for keys in F11 alt+Return; do
        xdotool key "$keys"
        # On a heavily loaded machine Wine and openbox now and then disagree about the
        # window's size after the change of style (Wine's picture stays 1920x1080 inside a
        # 2560x1440 X window); the switch is then made once more, and said so.
        if ! poll 5 full_title; then
            retry "$keys: full screen did not settle ($GEOMETRY, $DIFFER pixels differ); once more"
            xdotool key "$keys"
            poll 5 window_title
            xdotool key "$keys"
        fi
        check "title, $keys: borderless over the whole screen, the title scaled" \
            '$GEOMETRY; $DIFFER pixels differ' poll 5 full_title ||
            cp "$SHOT" "${TMPDIR:-/tmp}/talvorin-windows-full-screen.ppm"  # kept to look at
        xdotool key "$keys"
        check "title, $keys again: back in the window where it was, still the title" \
            '$GEOMETRY; $DIFFER pixels differ' poll 5 window_title
    done

    # Real keys drive a game.
    tap Return
    check "Enter: the arena" '' poll 5 arena_shown
    check "play: the player stands at its start, as the replay tool draws it" '$DIFFER pixels differ' \
        poll 5 player_at_start
    tap Up
    check "Up: the player leaves the floor" '' poll 3 player_left_start
    check "... and lands where it was" '$DIFFER pixels differ' poll 5 player_at_start
    tap space
    check "Space: a shot flies" '$SHOTS golden pixels' poll 3 shots_seen
    xdotool keydown Right
    check "Right held: the player walks away" '' poll 3 player_left_start
    xdotool keyup Right
    tap Escape
    check "Esc: back to the title" '$DIFFER pixels differ' poll 5 shows "$REF/title.ppm"
    tap Return
    check "Enter: a new game" '' poll 5 arena_shown

    # Another window activated: the game stands still; covered and uncovered, it shows
    # the same picture again; activated again, it goes on.
    open_other 400x200+0+0 || fail "another window" "xmessage window did not appear"
    xdotool windowactivate --sync "$OTHER" >/dev/null 2>&1
    stands_still "another window active: no frames, no CPU"
    shoot
    BEFORE=$SHOT
    xdotool windowmove --sync "$OTHER" $((window_x + 100)) $((window_y + 100))
    xdotool windowmove --sync "$OTHER" 0 0
    check "covered and uncovered: the same picture again" '$DIFFER pixels differ' \
        poll 5 shows "$BEFORE"
    xdotool windowactivate --sync "$WID" >/dev/null 2>&1
    check "active again: the game goes on" '$MOVED_PIXELS pixels changed' poll 5 picture_moves
    measure_cpu 1.5
    check "... and wakes every frame" 'wake-ups in 1.5 s $CPU_SWITCHES' test "$CPU_SWITCHES" -gt 90
    close_other

    # Minimised: stands still; restored: shows the same picture, then goes on.
    poll 5 has_focus "$WID"
    xdotool windowminimize --sync "$WID"
    poll 3 quiet_for_a_moment
    measure_cpu 1.5
    check "minimised: no CPU" 'in 1.5 s: cpu ticks $CPU_TICKS, wake-ups $CPU_SWITCHES' \
        test "$CPU_TICKS" -le "$IDLE_TICKS" -a "$CPU_SWITCHES" -le "$IDLE_SWITCHES"
    xdotool windowactivate --sync "$WID" >/dev/null 2>&1
    check "restored: the game goes on" '$MOVED_PIXELS pixels changed' poll 5 picture_moves
    # Restored from the taskbar, a window on Windows is active and has the keyboard focus (the
    # game gets WM_ACTIVATE, WM_SETFOCUS and WM_SIZE; Wine 8 and 10 send those too). Wine 10
    # (winex11) applies a restore the window manager made only after the X events that came
    # with it, and openbox's WM_TAKE_FOCUS comes with it: Wine then finds the window still
    # minimised, refuses the focus and gives it to no window, so X sends the keys elsewhere
    # while Windows' side holds the window active. Once restored it takes the focus, so it
    # is activated once more, only where the focus did not come.
    if ! poll 1 has_focus "$WID"; then
        retry "restored, but the X focus is on $(xdotool getwindowfocus 2>/dev/null) (Wine refused WM_TAKE_FOCUS while still minimised); activating it once more"
        xdotool windowactivate --sync "$WID" >/dev/null 2>&1
    fi
    check "restored: the window has the keyboard focus" 'focus on $(xdotool getwindowfocus 2>/dev/null)' \
        poll 5 has_focus "$WID"

    tap Escape
    check "Esc: the title again" '$DIFFER pixels differ' poll 5 shows "$REF/title.ppm"
    tap End
    wait_game_exit 10
    check "End on the title: exit code 0" 'exit $EXIT_CODE' test "$EXIT_CODE" = 0
fi
end_game
wine_session_end

wine_game_session "$WORK/wine-session.log"
if start_game close; then
    poll 20 shows "$REF/title.ppm"
    wmctrl -c TALVORIN
    wait_game_exit 10
    check "the close button: exit code 0" 'exit $EXIT_CODE' test "$EXIT_CODE" = 0
fi
end_game
wine_session_end

crashes=$(grep -il "unhandled\|page fault\|exception" "$WORK"/game.*.err 2>/dev/null)
check "no crash reported by Wine" '$(head -c 300 $crashes 2>/dev/null)' test -z "$crashes"

[ "$FAILURES" -eq 0 ] && echo "all checks passed" || echo "$FAILURES check(s) failed"
[ "$FAILURES" -eq 0 ]
