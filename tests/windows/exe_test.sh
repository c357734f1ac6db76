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
    [import]=imagemagick [convert]=imagemagick [compare]=imagemagick [wine]=wine
)
source "$(dirname "$0")/../support/x_session.sh"
source "$(dirname "$0")/wine_env.sh"

[ -f "$EXE" ] || { echo "FAIL setup: no talvorin.exe at $EXE" >&2; exit 2; }
[ -d "$WINEPREFIX" ] || { echo "FAIL setup: no Wine prefix at $WINEPREFIX" >&2; exit 2; }

check() {  # check <name> <detail template> <command...>: false when the check failed
    local name=$1 template=$2 ok=0 detail
    shift 2
    "$@" || ok=1
    detail=$(eval "echo \"$template\"")
    if [ "$ok" -eq 0 ]; then pass "$name" "$detail"; else fail "$name" "$detail"; fi
    return "$ok"
}

# ---------------------------------------------------------------- references ---------
# The title and the first frames of play as the replay tool (the headless backend, the
# same compositor) draws them, and the title through the shared scaler.
REF=$WORK/ref
mkdir -p "$REF"
printf '3\n1 Enter\n3\n' >"$REF/script.txt"
(cd "$ROOT" && "$REPLAY" --frames "$REF" --at 3,7 "$REF/script.txt" >/dev/null) ||
    { echo "FAIL setup: the replay tool drew no reference frames" >&2; exit 2; }
convert "$REF/000003.png" -alpha off "$REF/title.ppm"
convert "$REF/000007.png" -alpha off -crop 64x100+40+940 +repage "$REF/player.ppm"
convert "$ROOT/img/Map/mapChip.png" -alpha off -crop 40x40+40+0 +repage "$REF/wall.ppm"
scaled_title() {  # scaled_title <w> <h>: $REF/title.<w>x<h>.ppm
    [ -f "$REF/title.$1x$2.ppm" ] && return 0
    "$SCALE" "$REF/000003.png" "$1" "$2" "$REF/title.$1x$2.png" &&
        convert "$REF/title.$1x$2.png" -alpha off "$REF/title.$1x$2.ppm"
}

# ---------------------------------------------------------------- the game -----------
GAME_PID= WID= EXIT_CODE=none
find_window() {
    WID=$(xdotool search --onlyvisible --name '^TALVORIN$' 2>/dev/null | head -1)
    [ -n "$WID" ]
}
start_game() {  # start_game <label>: from the repository root, which holds img/
    (cd "$ROOT" && exec wine "$EXE") >"$WORK/game.$1.out" 2>"$WORK/game.$1.err" &
    GAME_PID=$!
    STARTED_PIDS+=("$GAME_PID")
    if ! poll 30 find_window; then
        fail "$1: window appears" "stderr: $(head -3 "$WORK/game.$1.err")"
        return 1
    fi
    poll 3 has_focus "$WID" || xdotool windowactivate --sync "$WID" >/dev/null 2>&1
    poll 5 has_focus "$WID" || { fail "$1: window gets focus" ""; return 1; }
}
wait_game_exit() {  # wait_game_exit <timeout>: sets EXIT_CODE ("none" while it runs)
    if poll "$1" process_gone "$GAME_PID"; then
        wait "$GAME_PID"
        EXIT_CODE=$?
        forget_pid "$GAME_PID"
    else
        EXIT_CODE=none
    fi
}
end_game() {
    if [ -n "$GAME_PID" ] && ! process_gone "$GAME_PID"; then
        kill "$GAME_PID" 2>/dev/null
        wait "$GAME_PID" 2>/dev/null
        forget_pid "$GAME_PID"
    fi
    wineserver -w
}
# Wine's processes end before the X server does.
windows_cleanup() { end_game; x_session_cleanup; }
trap windows_cleanup EXIT

# ---------------------------------------------------------------- pictures -----------
SHOT_COUNT=0
shoot() {
    SHOT_COUNT=$((SHOT_COUNT + 1))
    SHOT=$WORK/shot.$SHOT_COUNT.ppm
    import -silent -window "$WID" "ppm:$SHOT" 2>/dev/null
}
DIFFER=-
differing() { compare -metric AE "$1" "$2" null: 2>&1 | awk '{ print int($1) }'; }
# same_pixels <a> <b>: every pixel equal (sets DIFFER).
same_pixels() { DIFFER=$(differing "$1" "$2"); [ "$DIFFER" = 0 ]; }
SIZE=-
shows() {  # shows <reference>: the client area is exactly that picture
    shoot || return 1
    SIZE=$(identify -format '%wx%h' "$SHOT")
    same_pixels "$SHOT" "$1"
}
# shows_letterboxed <w> <h> <pw> <ph>: a w x h client area, the scaled title (pw x ph) in
# its middle and black bars around.
shows_letterboxed() {
    local x=$((($1 - $3) / 2)) y=$((($2 - $4) / 2)) bars
    shoot || return 1
    SIZE=$(identify -format '%wx%h' "$SHOT")
    [ "$SIZE" = "$1x$2" ] || return 1
    convert "$SHOT" -crop "$3x$4+$x+$y" +repage "$WORK/middle.ppm" || return 1
    bars=$(convert "$SHOT" -fill black -draw "rectangle $x,$y $((x + $3 - 1)),$((y + $4 - 1))" \
        -format '%[fx:maxima]' info:)
    same_pixels "$WORK/middle.ppm" "$REF/title.$3x$4.ppm" && [ "$bars" = 0 ]
}
player_crop() { convert "$SHOT" -crop 64x100+40+940 +repage "$WORK/player.ppm"; }
PLAYER=-
player_at_start() { shoot && player_crop && same_pixels "$WORK/player.ppm" "$REF/player.ppm"; }
player_left_start() { shoot && player_crop && ! same_pixels "$WORK/player.ppm" "$REF/player.ppm"; }
arena_shown() {
    shoot && convert "$SHOT" -crop 40x40+0+0 +repage "$WORK/wall.ppm" &&
        same_pixels "$WORK/wall.ppm" "$REF/wall.ppm"
}
SHOTS=0
shots_seen() {  # the shots' golden core colour is on screen
    shoot || return 1
    SHOTS=$(convert "$SHOT" -fill white -opaque '#FFE693' -fill black +opaque white \
        -format '%[fx:int(mean*w*h+0.5)]' info:)
    [ "$SHOTS" -gt 0 ]
}
MOVED=0
picture_moves() {
    local first
    shoot || return 1
    first=$SHOT
    shoot || return 1
    MOVED=$(differing "$first" "$SHOT")
    [ "${MOVED:-0}" -gt 100 ]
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
# cpu_sample: "<utime+stime ticks> <context switches of all threads>" of the game.
cpu_sample() {
    local ticks switches=0 task
    ticks=$(awk '{ print $14 + $15 }' "/proc/$GAME_PID/stat")
    for task in /proc/"$GAME_PID"/task/*/status; do
        switches=$((switches + $(awk '/ctxt_switches/ { s += $2 } END { print s + 0 }' "$task" 2>/dev/null)))
    done
    echo "$ticks $switches"
}
TICKS=0 SWITCHES=0
measure_cpu() {  # measure_cpu <seconds>: sets TICKS and SWITCHES
    local before after
    before=($(cpu_sample))
    sleep "$1"
    after=($(cpu_sample))
    TICKS=$((after[0] - before[0]))
    SWITCHES=$((after[1] - before[1]))
}
# Standing still: no frame drawn (two pictures a second apart are the same), next to no CPU
# time and no wake-ups, where a running game wakes at least once a frame (90 in 1.5 s).
IDLE_TICKS=3 IDLE_SWITCHES=15
stands_still() {  # stands_still <name>
    local first
    sleep 0.3  # the frame in flight ends
    shoot
    first=$SHOT
    measure_cpu 1.5
    shoot
    MOVED=$(differing "$first" "$SHOT")
    check "$1" 'in 1.5 s: cpu ticks $TICKS, wake-ups $SWITCHES; changed pixels $MOVED' \
        test "$TICKS" -le "$IDLE_TICKS" -a "$SWITCHES" -le "$IDLE_SWITCHES" -a "$MOVED" = 0
}

# ---------------------------------------------------------------- the run ------------
start_display 2560x1440
echo "     Xvfb 2560x1440 with openbox on $DISPLAY; Wine prefix $WINEPREFIX"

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
            echo "     $keys: full screen did not settle ($GEOMETRY, $DIFFER pixels differ); once more"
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
    xmessage -title other -geometry 400x200+0+0 "another window" >/dev/null 2>&1 &
    OTHER_PID=$!
    STARTED_PIDS+=("$OTHER_PID")
    OTHER=
    poll 10 sh -c '[ -n "$(xdotool search --onlyvisible --name "^other$" 2>/dev/null)" ]'
    OTHER=$(xdotool search --onlyvisible --name '^other$' | head -1)
    xdotool windowactivate --sync "$OTHER" >/dev/null 2>&1
    stands_still "another window active: no frames, no CPU"
    shoot
    BEFORE=$SHOT
    xdotool windowmove --sync "$OTHER" $((window_x + 100)) $((window_y + 100))
    xdotool windowmove --sync "$OTHER" 0 0
    check "covered and uncovered: the same picture again" '$DIFFER pixels differ' \
        poll 5 shows "$BEFORE"
    xdotool windowactivate --sync "$WID" >/dev/null 2>&1
    check "active again: the game goes on" '$MOVED pixels changed' poll 5 picture_moves
    measure_cpu 1.5
    check "... and wakes every frame" 'wake-ups in 1.5 s $SWITCHES' test "$SWITCHES" -gt 90
    kill "$OTHER_PID" 2>/dev/null
    wait "$OTHER_PID" 2>/dev/null
    forget_pid "$OTHER_PID"

    # Minimised: stands still; restored: shows the same picture, then goes on.
    poll 5 has_focus "$WID"
    xdotool windowminimize --sync "$WID"
    sleep 0.3
    measure_cpu 1.5
    check "minimised: no CPU" 'in 1.5 s: cpu ticks $TICKS, wake-ups $SWITCHES' \
        test "$TICKS" -le "$IDLE_TICKS" -a "$SWITCHES" -le "$IDLE_SWITCHES"
    xdotool windowactivate --sync "$WID" >/dev/null 2>&1
    check "restored: the game goes on" '$MOVED pixels changed' poll 5 picture_moves

    tap Escape
    check "Esc: the title again" '$DIFFER pixels differ' poll 5 shows "$REF/title.ppm"
    tap End
    wait_game_exit 10
    check "End on the title: exit code 0" 'exit $EXIT_CODE' test "$EXIT_CODE" = 0
fi
end_game

if start_game close; then
    poll 20 shows "$REF/title.ppm"
    wmctrl -c TALVORIN
    wait_game_exit 10
    check "the close button: exit code 0" 'exit $EXIT_CODE' test "$EXIT_CODE" = 0
fi
end_game

crashes=$(grep -il "unhandled\|page fault\|exception" "$WORK"/game.*.err 2>/dev/null)
check "no crash reported by Wine" '$(head -c 300 $crashes 2>/dev/null)' test -z "$crashes"

[ "$FAILURES" -eq 0 ] && echo "all checks passed" || echo "$FAILURES check(s) failed"
[ "$FAILURES" -eq 0 ]
