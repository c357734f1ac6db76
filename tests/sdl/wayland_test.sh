#!/usr/bin/env bash
# wayland_test.sh -- the real talvorin binary on native Wayland: in a headless sway of its
# own (no GPU), driven by real key events from a virtual keyboard (wtype) and checked by
# what the compositor shows (grim's screenshots) against the replay tool's frames, scaled
# by the shared scaler where the window has another size: on the CPU path, at output
# scales 1 and 2, and on the GPU path (TALVORIN_GPU=1, run on Mesa's CPU renderer).
#
# Usage: wayland_test.sh <talvorin> <repo root with img/> <talvorin-replay> <scale_frame>
#                        <SDL2 version the game was built with>
#
# SDL before 2.30.1 (Debian 12's 2.26) can crash in its Wayland keyboard, so the game keeps
# to X11 there unless Wayland is named: with such an SDL the test checks that refusal, and
# the picture alone with SDL_VIDEODRIVER=wayland; no key is typed.
#
# With TALVORIN_WAYLAND_SHOTS=DIR, the screenshots the main checks compared are kept there
# as PNG beside the pictures they were compared with (NAME.wayland.png, NAME.reference.png).
#
# Every check prints one PASS or FAIL line; the script exits non-zero when any failed.
# Nothing waits a fixed time for the game: every wait polls a condition with a deadline.
#
# A check's detail, and a step it hands to eval, are in single quotes: they are expanded
# when check runs them, not here.
# shellcheck disable=SC2016
set -u

usage="usage: wayland_test.sh <talvorin> <repo root> <talvorin-replay> <scale_frame> <SDL2 version>"
absolute() { echo "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"; }
BIN=$(absolute "${1:?$usage}")
ROOT=$(cd "${2:?$usage}" && pwd)
REPLAY=$(absolute "${3:?$usage}")
SCALE=$(absolute "${4:?$usage}")
SDL_VERSION=${5:?$usage}
HERE=$(cd "$(dirname "$0")" && pwd)

source "$HERE/../support/wayland_session.sh"

for tool in Xvfb xwininfo; do  # an X server beside the compositor (check_x11_first)
    command -v "$tool" >/dev/null ||
        { echo "FAIL setup: $tool missing (tools/deps.sh test installs it)" >&2; exit 2; }
done
/usr/bin/python3 -c 'import PIL' 2>/dev/null ||
    { echo "FAIL setup: Pillow missing for Debian's python3 (python3-pil)" >&2; exit 2; }
[ -x "$BIN" ] || { echo "FAIL setup: no executable at $BIN" >&2; exit 2; }
[ -f "$ROOT/img/GameTitle.png" ] || { echo "FAIL setup: no img/GameTitle.png under $ROOT" >&2; exit 2; }
copy_for_session "$BIN" "$ROOT/img"
GAME_COMMAND=("$WORK/files/$(basename "$BIN")") GAME_DIR=$WORK/files
cd "$GAME_DIR" || exit 2  # where the other window, a second game, finds its pictures

# Under the sanitizers (the suite's sanitizer run sets their options) the game gets their
# options too, its leak suppressions with those of the libraries behind a Wayland window
# (wayland_lsan.supp), copied where the session's user can read them. Mesa's EGL and CPU
# renderer are loaded from the game's start and so stay loaded: SDL unloads them before
# LeakSanitizer looks, and what Mesa keeps for the process, held by their globals, would
# then look leaked.
[ -z "${ASAN_OPTIONS:-}" ] || GAME_SETUP_ENV+=(ASAN_OPTIONS="$ASAN_OPTIONS")
[ -z "${UBSAN_OPTIONS:-}" ] || GAME_SETUP_ENV+=(UBSAN_OPTIONS="$UBSAN_OPTIONS")
if [ -n "${LSAN_OPTIONS:-}" ]; then
    suppressions=$WORK/files/lsan.supp own=() options=suppressions=$suppressions
    IFS=: read -r -a entries <<<"$LSAN_OPTIONS"
    for entry in "${entries[@]}"; do
        case $entry in
            suppressions=*) own+=("${entry#suppressions=}") ;;
            ?*) options+=":$entry" ;;
        esac
    done
    { cat "${own[@]}" "$HERE/wayland_lsan.supp" >"$suppressions" && chmod a+r "$suppressions"; } ||
        { echo "FAIL setup: cannot gather the leak suppressions" >&2; exit 2; }
    GAME_SETUP_ENV+=(LSAN_OPTIONS="$options")
    sdl_folder=$(ldd "$BIN" | awk '$1 ~ /^libSDL2/ { print $3 }' | xargs -r dirname)
    preload=
    for library in libEGL_mesa.so.0 dri/swrast_dri.so; do
        [ -z "$sdl_folder" ] || [ ! -e "$sdl_folder/$library" ] || preload+="${preload:+ }$sdl_folder/$library"
    done
    [ -z "$preload" ] || GAME_SETUP_ENV+=(LD_PRELOAD="$preload")
fi

# pictures <command> <argument...>: the project's picture tool (tests/support/pictures.py).
pictures() { /usr/bin/python3 "$HERE/../support/pictures.py" "$@"; }

# ---------------------------------------------------------------- references ---------
# The title (frame 3), the player at its start in play (7) and turned left there (11), as
# the replay tool draws them; other sizes through the shared scaler.
REF=$WORK/ref
mkdir -p "$REF"
printf '3\n1 Enter\n3\n1 Left\n3\n' >"$REF/script.txt"
(cd "$ROOT" && "$REPLAY" --frames "$REF" --at 3,7,11 "$REF/script.txt" >/dev/null) ||
    { echo "FAIL setup: the replay tool drew no reference frames" >&2; exit 2; }
# (Kept as RGB, as the screenshots are: the frames' alpha is always opaque.)
made=$(pictures write "$REF/000003.png" "$REF/title.ppm" && pictures write "$REF/000007.png" "$REF/play.ppm" &&
       pictures write "$REF/000011.png" "$REF/left.ppm") ||
    { echo "FAIL setup: reference pictures: $made" >&2; exit 2; }
TITLE=$REF/title.ppm PLAY=$REF/play.ppm LEFT=$REF/left.ppm
scaled_title() {  # scaled_title <w> <h>: the title at that size, $REF/title.<w>x<h>.ppm
    [ -f "$REF/title.$1x$2.ppm" ] || { "$SCALE" "$REF/000003.png" "$1" "$2" "$REF/title.$1x$2.png" &&
        pictures write "$REF/title.$1x$2.png" "$REF/title.$1x$2.ppm"; }
}

# ---------------------------------------------------------------- pictures -----------
# keep <name> <reference>: the last screenshot and its reference into TALVORIN_WAYLAND_SHOTS.
keep() {
    [ -n "${TALVORIN_WAYLAND_SHOTS:-}" ] || return 0
    mkdir -p "$TALVORIN_WAYLAND_SHOTS" && pictures write "$SHOT" "$TALVORIN_WAYLAND_SHOTS/$1.wayland.png" &&
        pictures write "$2" "$TALVORIN_WAYLAND_SHOTS/$1.reference.png"
}
DIFFER=- RMSE=- BARS=- GEOMETRY=- SIZE=- FITTED=-
same_pixels() { DIFFER=$(pictures changed "$1" "$2") && [ "$DIFFER" = 0 ]; }
picture_size() { SIZE=$(pictures describe "$SHOT") && read -r _ SIZE _ <<<"$SIZE"; }  # WxH of $SHOT
shows() { shoot && same_pixels "$SHOT" "$1"; }  # shows <reference>: exactly that picture
# shows_letterboxed <w> <h> <pw> <ph> <reference of pw x ph>: a w x h picture, the reference
# in its middle and black bars around.
shows_letterboxed() {
    local part="$3x$4+$((($1 - $3) / 2))+$((($2 - $4) / 2))"
    shoot && picture_size && [ "$SIZE" = "${1}x$2" ] || return 1
    if [ "$part" != "${1}x$2+0+0" ]; then
        BARS=$(pictures brightest "$SHOT" "around:$part") && [ "$BARS" = 0 ] || return 1
    fi
    same_pixels "${SHOT}[$part]" "$5"
}
# close_to <reference> <limit>: the window's picture within that root mean square
# difference of the reference (sets RMSE).
close_to() { shoot && RMSE=$(pictures rmse "$SHOT" "$1") && less_than "$RMSE" "$2"; }
# shows_title_as_fitted: the title as the game draws it in a window of the screenshot's size
# in pixels: 1:1 at 1920x1080, else scaled by the shared scaler, between black bars where the
# window is not 16:9 (its letterbox).
shows_title_as_fitted() {
    local w h pw ph
    shoot && picture_size || return 1
    IFS=x read -r w h <<<"$SIZE"
    if [ $((w * 1080)) -le $((h * 1920)) ]; then
        pw=$w ph=$((w * 1080 / 1920))
    else
        pw=$((h * 1920 / 1080)) ph=$h
    fi
    FITTED=$TITLE
    [ "$pw $ph" = "1920 1080" ] || { scaled_title "$pw" "$ph" && FITTED=$REF/title.${pw}x$ph.ppm; } || return 1
    shows_letterboxed "$w" "$h" "$pw" "$ph" "$FITTED"
}
PLAYER_AREA=64x100+40+940
player_as() { shoot && same_pixels "${SHOT}[$PLAYER_AREA]" "${1}[$PLAYER_AREA]"; }
player_moved() {  # the player's start shows neither picture of it standing there
    shoot && ! same_pixels "${SHOT}[$PLAYER_AREA]" "${PLAY}[$PLAYER_AREA]" &&
        ! same_pixels "${SHOT}[$PLAYER_AREA]" "${LEFT}[$PLAYER_AREA]"
}
arena_shown() { shoot && same_pixels "${SHOT}[40x40+0+0]" "${PLAY}[40x40+0+0]"; }
SHOTS=0
shots_seen() { shoot && SHOTS=$(pictures count "$SHOT" FFE693) && [ "$SHOTS" -gt 0 ]; }
picture_moves() {  # two screenshots in a row differ (sets MOVED_PIXELS)
    local first
    shoot || return 1
    first=$SHOT
    shoot && MOVED_PIXELS=$(pictures changed "$first" "$SHOT") && [ "$MOVED_PIXELS" -gt 100 ]
}
MOVED_PIXELS=0

window_is() {  # window_is <w> <h> [fullscreen]: the window's size in logical units
    game_window || return 1
    # shellcheck disable=SC2034  # read by check's detail
    GEOMETRY="${WIN_W}x$WIN_H at $WIN_X,$WIN_Y, fullscreen $WIN_FULLSCREEN, focused $WIN_FOCUSED"
    [ "$WIN_W" = "$1" ] && [ "$WIN_H" = "$2" ] && [ "$WIN_FULLSCREEN" = "${3:-0}" ]
}
resize_to() { sway_command "[pid=$GAME_PID]" resize set width "$1" px height "$2" px; }

# ---------------------------------------------------------------- CPU ----------------
check_sleeps() {  # check_sleeps <name>: no frames drawn, next to no CPU, no wake-ups
    local first
    poll 3 quiet_for_a_moment
    shoot
    first=$SHOT
    measure_cpu 1.5
    shoot
    MOVED_PIXELS=$(pictures changed "$first" "$SHOT")
    check "$1" 'in 1.5 s: cpu ticks $CPU_TICKS, wake-ups $CPU_SWITCHES; changed pixels $MOVED_PIXELS' \
        test "$CPU_TICKS" -le "$IDLE_TICKS" -a "$CPU_SWITCHES" -le "$IDLE_SWITCHES" -a "$MOVED_PIXELS" = 0
}
check_runs() {  # check_runs <name>: the picture moves and the process works again
    local moved=no
    poll 5 picture_moves && moved=yes
    measure_cpu 0.5
    check "$1" 'picture moves: $moved ($MOVED_PIXELS px), wake-ups in 0.5 s $CPU_SWITCHES' \
        test "$moved" = yes -a "$CPU_SWITCHES" -gt "$IDLE_SWITCHES"
}

# ---------------------------------------------------------------- one-line failures --
# refuses <name>: the game (GAME_ENV as set) ends by itself, non-zero, with one line on
# stderr that starts with REFUSAL, and no window of it is ever mapped.
# shellcheck disable=SC2034  # read by refuses' step
REFUSAL="talvorin: cannot open a window:"
# shellcheck disable=SC2034  # its locals are read by check's detail and step
refuses() {
    local mapped=no lines said
    launch_game "$1"
    poll 10 window_or_gone
    game_window && mapped=yes
    wait_game_exit 10
    end_game
    lines=$(wc -l <"$GAME_ERR")
    said=$(head -c 300 "$GAME_ERR" | tr '\n' '|')
    check "$1: exits non-zero with one line on stderr, no window" \
        'exit $EXIT_CODE, window mapped: $mapped, $lines line(s): $said' \
        eval '[ "$EXIT_CODE" != none ] && [ "$EXIT_CODE" != 0 ] && [ "$mapped" = no ] &&
              [ "$lines" = 1 ] && [[ "$(cat "$GAME_ERR")" == "$REFUSAL"* ]]'
}

# check_x11_first <name>: with an X server beside the compositor (as XWayland is) and no
# GPU, the game opens its window on the X server, not on Wayland.
check_x11_first() {
    local number_file=$WORK/display.number xvfb
    Xvfb -displayfd 9 -screen 0 1920x1080x24 -nolisten tcp -ac 9>"$number_file" >"$WORK/xvfb.log" 2>&1 &
    xvfb=$!
    STARTED_PIDS+=("$xvfb")
    if ! poll 10 test -s "$number_file"; then
        fail "$1" "Xvfb did not start: $(tail -3 "$WORK/xvfb.log")"
        return
    fi
    local display
    display=:$(head -1 "$number_file")
    x_window() { xwininfo -display "$display" -root -tree 2>/dev/null | grep -q '"TALVORIN"'; }
    GAME_ENV+=(DISPLAY="$display")
    launch_game "$1"
    check "$1" 'on Wayland: $(game_window && echo yes || echo no)' eval 'poll 10 x_window && ! game_window'
    end_game
    stop "$xvfb"
}

quit_from_title() {  # quit_from_title <name>: End on the title ends the game with 0
    tap End
    wait_game_exit 5
    check "$1" 'exit $EXIT_CODE after ${EXIT_AFTER}s' test "$EXIT_CODE" = 0
    end_game
}

# ---------------------------------------------------------------- which SDL ----------
version_at_least() {  # version_at_least <a.b.c> <x.y.z>
    local IFS=. a b i
    read -r -a a <<<"$1"
    read -r -a b <<<"$2"
    for i in 0 1 2; do
        [ "${a[i]:-0}" -gt "${b[i]:-0}" ] && return 0
        [ "${a[i]:-0}" -lt "${b[i]:-0}" ] && return 1
    done
    return 0
}

# ======================================================================================
TEST_START=$(now)
echo "talvorin Wayland test: $BIN (SDL $SDL_VERSION) in $ROOT, compositor sway $(sway --version | awk '{ print $3 }')"

# ---- a Wayland display named, but no compositor there ---------------------------------
SESSION_ENV=(WAYLAND_DISPLAY=wayland-nothing-here)
GAME_ENV=()
refuses "no compositor at WAYLAND_DISPLAY"

if ! version_at_least "$SDL_VERSION" 2.30.1; then
    echo "     SDL $SDL_VERSION: its Wayland keyboard crashes at a virtual keyboard's key (SDL's" \
         "fault), so the game keeps to X11 there; Wayland's picture is checked, no key typed"
    start_compositor 1920x1080
    refuses "SDL $SDL_VERSION, only a Wayland display"
    check "... and says why" '$(cat "$GAME_ERR")' grep -q "Wayland keyboard" "$GAME_ERR"
    check_x11_first "SDL $SDL_VERSION, an X server there too: the window on X11"
    GAME_ENV=(SDL_VIDEODRIVER=wayland)
    if start_game "wayland-named"; then
        check "SDL_VIDEODRIVER=wayland: the title, pixel for pixel" '$DIFFER pixels differ' poll 10 shows "$TITLE"
        sway_command "[pid=$GAME_PID]" kill
        wait_game_exit 5
        check "closed by the compositor: exit code 0" 'exit $EXIT_CODE' test "$EXIT_CODE" = 0
        end_game
    fi
    stop_compositor
    start_compositor 1920x1080 2
    if start_game "wayland-named, scale 2"; then
        check "scale 2, SDL_VIDEODRIVER=wayland: 960x540 window, the title 1:1 in its 1920x1080 pixels" \
            '$GEOMETRY; $DIFFER pixels differ' eval 'poll 5 window_is 960 540 && poll 10 shows "$TITLE"'
        end_game
    fi
    stop_compositor
    echo "Wayland test took $(elapsed_since "$TEST_START")s, $FAILURES failure(s)"
    [ "$FAILURES" -eq 0 ]
    exit
fi

# ---- the CPU path on a 2560x1600 output ----------------------------------------------
start_compositor 2560x1600
GAME_ENV=(TALVORIN_GPU=0)
if start_game main; then
    check "window: title TALVORIN, app id talvorin" '$WIN_TITLE, $WIN_APP_ID' \
        eval '[ "$WIN_TITLE" = TALVORIN ] && [ "$WIN_APP_ID" = talvorin ]'
    check "window: 1920x1080, as large as the frame" '$GEOMETRY' poll 5 window_is 1920 1080
    check "title: the replay tool's frame, pixel for pixel" '$DIFFER pixels differ' poll 10 shows "$TITLE" &&
        keep scale1-title "$TITLE"

    tap Return
    check "Enter: the arena" '$DIFFER pixels differ' poll 5 arena_shown
    check "play: the player stands at its start, as the replay tool draws it" '$DIFFER pixels differ' \
        poll 5 player_as "$PLAY" && keep scale1-play "$PLAY"
    tap Up
    check "Up: the player leaves the floor" '' poll 3 player_moved
    check "... and lands where it was" '$DIFFER pixels differ' poll 5 player_as "$PLAY"
    tap space
    check "Space: a shot flies" '$SHOTS golden pixels' poll 3 shots_seen
    tap Left
    check "Left at the wall: the player turns left" '$DIFFER pixels differ' poll 3 player_as "$LEFT"
    hold Right 300
    check "Right held: the player walks away" '' poll 3 player_moved
    end_hold
    tap Escape
    check "Esc: back to the title" '$DIFFER pixels differ' poll 5 shows "$TITLE"

    # In the background, hidden on another workspace, hidden in the scratchpad (sway's
    # nearest to minimised): the game sleeps, and comes back where it was.
    tap Return
    poll 5 arena_shown
    measure_cpu 1.5
    echo "     running in play: cpu ticks $CPU_TICKS, wake-ups $CPU_SWITCHES in 1.5 s"
    if open_other "${GAME_COMMAND[@]}"; then
        check "another window has the focus" '' eval '! game_has_focus'
        check_sleeps "play, another window focused: the game sleeps"
        close_other
        check "the other window closed: the game has the focus again" '' poll 5 game_has_focus
        check_runs "play, focused again: the game runs"
    else
        fail "another window" "a second game's window was not mapped"
    fi
    sway_command workspace 2
    check "another workspace: the game's window hidden, unfocused" '' \
        eval 'poll 5 eval "game_window && [ \$WIN_VISIBLE = 0 ] && [ \$WIN_FOCUSED = 0 ]"'
    check_sleeps "play, hidden on another workspace: the game sleeps"
    sway_command workspace 1
    check_runs "play, its workspace shown again: the game runs"
    sway_command "[pid=$GAME_PID]" move scratchpad
    check_sleeps "play, in the scratchpad: the game sleeps"
    sway_command "[pid=$GAME_PID]" scratchpad show
    check_runs "play, out of the scratchpad: the game runs"
    check "... still in play (the arena)" '$DIFFER pixels differ' poll 5 arena_shown
    tap Escape
    poll 5 shows "$TITLE"

    # Resized: the picture scaled by the shared scaler, kept 16:9 between black bars.
    scaled_title 1280 720 && scaled_title 711 400 && scaled_title 2560 1440
    resize_to 1280 720
    check "1280x720 window: the title exactly as the shared scaler makes it" \
        '$GEOMETRY; $DIFFER pixels differ' eval 'poll 5 window_is 1280 720 && poll 5 shows "$REF/title.1280x720.ppm"' &&
        keep scale1-window-1280x720 "$REF/title.1280x720.ppm"
    resize_to 1200 400
    check "1200x400 window: the scaled title between black bars" '$GEOMETRY; bars $BARS; $DIFFER pixels differ' \
        eval 'poll 5 window_is 1200 400 && poll 5 shows_letterboxed 1200 400 711 400 "$REF/title.711x400.ppm"'
    resize_to 1920 1080
    check "1920x1080 again: the title 1:1" '$GEOMETRY; $DIFFER pixels differ' \
        eval 'poll 5 window_is 1920 1080 && poll 5 shows "$TITLE"'

    # Full screen on the 16:10 output and back, by F11 and by Alt+Enter.
    full_title() { window_is 2560 1600 1 && shows_letterboxed 2560 1600 2560 1440 "$REF/title.2560x1440.ppm"; }
    window_title() { window_is 1920 1080 && shows "$TITLE"; }
    tap F11
    check "title, F11: full screen, the title scaled between black bars" '$GEOMETRY; bars $BARS; $DIFFER pixels differ' \
        poll 5 full_title && keep scale1-fullscreen-2560x1600 "$REF/title.2560x1440.ppm"
    tap F11
    check "title, F11 again: back in the window, the title 1:1" '$GEOMETRY; $DIFFER pixels differ' poll 5 window_title
    chord Alt_L Return
    check "title, Alt+Enter: full screen, still the title (Enter not passed on)" \
        '$GEOMETRY; bars $BARS; $DIFFER pixels differ' poll 5 full_title
    chord Alt_L Return
    check "title, Alt+Enter again: back in the window" '$GEOMETRY; $DIFFER pixels differ' poll 5 window_title
    tap Return
    poll 5 arena_shown
    tap F11
    check "play, F11: full screen, the game goes on" '$GEOMETRY; moved $MOVED_PIXELS px' \
        eval 'poll 5 window_is 2560 1600 1 && poll 5 picture_moves'
    measure_cpu 0.5
    check "play, full screen: no pause" 'wake-ups in 0.5 s $CPU_SWITCHES' test "$CPU_SWITCHES" -gt "$IDLE_SWITCHES"
    tap F11
    check "play, F11 again: back in the window, still in play" '$GEOMETRY; $DIFFER pixels differ' \
        eval 'poll 5 window_is 1920 1080 && poll 5 arena_shown'
    tap Escape
    poll 5 shows "$TITLE"
    quit_from_title "title, End: quits with exit code 0"
fi

if start_game "closed by the compositor"; then
    poll 10 shows "$TITLE"
    sway_command "[pid=$GAME_PID]" kill
    wait_game_exit 5
    check "closed by the compositor: exit code 0" 'exit $EXIT_CODE after ${EXIT_AFTER}s' test "$EXIT_CODE" = 0
    end_game
fi

# The compositor goes away under a running game.
# (What Mesa may say on stderr as the game starts is left aside: the lines after the title
# are the game's.)
if start_game "compositor gone"; then
    poll 10 shows "$TITLE"
    lines_before=$(wc -l <"$GAME_ERR")
    kill -KILL "$COMPOSITOR_PID"  # gone at once, as in a crash
    stop_compositor
    wait_game_exit 5
    # shellcheck disable=SC2034  # read by check's detail and step
    said=$(tail -n +$((lines_before + 1)) "$GAME_ERR" | head -c 300 | tr '\n' '|')
    check "the compositor gone: the game ends non-zero with one line" 'exit $EXIT_CODE after ${EXIT_AFTER}s; stderr since the title: $said' \
        eval '[ "$EXIT_CODE" != none ] && [ "$EXIT_CODE" != 0 ] &&
              [ "$said" = "talvorin: the connection to the display (wayland) was lost|" ]'
    end_game
fi
[ -z "$COMPOSITOR_PID" ] || stop_compositor

# An X server there too (XWayland) and no GPU: X11 first, where the picture costs less.
start_compositor 1920x1080
GAME_ENV=()
check_x11_first "an X server there too, no GPU: the window on X11"

# No picture can be had: no EGL (nor Vulkan) for SDL's renderers.
GAME_ENV=(__EGL_VENDOR_LIBRARY_FILENAMES=/nonexistent VK_ICD_FILENAMES=/nonexistent VK_DRIVER_FILES=/nonexistent)
refuses "no EGL: no picture"
stop_compositor

# ---- the CPU path at output scale 2 --------------------------------------------------
# The picture drawn at the output's pixels (a buffer of scale 2, which grim's screenshot of
# the scaled output shows as it is; one the compositor scaled up would not be the scaler's
# picture). SDL 2 sizes windows in the output's logical units, sdl2-compat over SDL 3 in
# its pixels: the window opens 1280x720 (2560x1440 pixels) or 960x540 (1920x1080 pixels),
# either as large as fits, and shows the title as fitted to its pixels.
start_compositor 2560x1440 2
GAME_ENV=(TALVORIN_GPU=0)
fits_scaled_output() { window_is 1280 720 || window_is 960 540; }
if start_game "scale 2"; then
    check "scale 2: the window 1280x720 or 960x540, as large as fits" '$GEOMETRY' poll 5 fits_scaled_output
    check "scale 2: its pixels show the title as fitted to them" '$SIZE; $DIFFER pixels differ' \
        poll 10 shows_title_as_fitted && keep "scale2-title-$SIZE" "$FITTED"
    resize_to 960 540
    check "scale 2, 960x540 window: its 1920x1080 pixels the title 1:1" '$GEOMETRY; $DIFFER pixels differ' \
        eval 'poll 5 window_is 960 540 && poll 5 shows "$TITLE"' && keep scale2-window-960x540-title "$TITLE"
    tap Return
    check "scale 2, play: the player at its start, 1:1" '$DIFFER pixels differ' poll 5 player_as "$PLAY" &&
        keep scale2-window-960x540-play "$PLAY"
    tap Escape
    poll 5 shows "$TITLE"
    sway_command output HEADLESS-1 scale 1
    check "output scale 2 to 1 under the game: the title as fitted to the window's pixels" \
        '$SIZE; $DIFFER pixels differ' eval 'poll 5 output_scale_is 1 && poll 5 shows_title_as_fitted'
    sway_command output HEADLESS-1 scale 2
    check "... and back to 2" '$SIZE; $DIFFER pixels differ' eval 'poll 5 output_scale_is 2 && poll 5 shows_title_as_fitted'
    quit_from_title "scale 2, End: quits with exit code 0"
fi
stop_compositor

# ---- the GPU path (forced; Mesa's CPU renderer) ---------------------------------------
# The renderer scales a 1920x1080 texture: 1:1 it is the frame itself; scaled, it is
# bilinear like the shared scaler, by its own arithmetic (Mesa's llvmpipe gives the same
# pixels; a GPU need not).
start_compositor 2560x1600
GAME_ENV=(TALVORIN_GPU=1)
if start_game "GPU path"; then
    check "GPU path: taken (the game says so)" '$(head -c 200 "$GAME_OUT")' \
        grep -q "^talvorin: TALVORIN_GPU=1: frames go through SDL's .* renderer" "$GAME_OUT"
    check "GPU path: the title 1:1" '$GEOMETRY; $DIFFER pixels differ' \
        eval 'poll 5 window_is 1920 1080 && poll 10 shows "$TITLE"'
    resize_to 1280 720
    check "GPU path, 1280x720 window: the title scaled by the renderer" '$GEOMETRY; rmse $RMSE against the shared scaler' \
        eval 'poll 5 window_is 1280 720 && poll 5 close_to "$REF/title.1280x720.ppm" 0.02' &&
        keep gpu-window-1280x720 "$REF/title.1280x720.ppm"
    resize_to 1920 1080
    poll 5 window_is 1920 1080
    tap F11
    check "GPU path, F11: full screen, the title between black bars" '$GEOMETRY; bars $BARS' \
        eval 'poll 5 window_is 2560 1600 1 && poll 5 eval "shoot && BARS=\$(pictures brightest \"\$SHOT\" around:2560x1440+0+80) && [ \$BARS = 0 ]"'
    tap F11
    poll 5 window_is 1920 1080
    tap Return
    check "GPU path, Enter: the player at its start" '$DIFFER pixels differ' poll 5 player_as "$PLAY"
    if open_other "${GAME_COMMAND[@]}"; then
        check_sleeps "GPU path, another window focused: the game sleeps"
        close_other
        check_runs "GPU path, focused again: the game runs"
    else
        fail "GPU path, another window" "a second game's window was not mapped"
    fi
    tap Escape
    poll 5 shows "$TITLE"
    quit_from_title "GPU path, End: quits with exit code 0"
fi
stop_compositor
start_compositor 1920x1080 2
if start_game "GPU path, scale 2"; then
    check "GPU path, scale 2, 960x540 window: its 1920x1080 pixels the title 1:1" '$GEOMETRY; $DIFFER pixels differ' \
        eval 'poll 5 window_is 960 540 && poll 10 shows "$TITLE"'
    quit_from_title "GPU path, scale 2, End: quits with exit code 0"
fi
stop_compositor

echo "Wayland test took $(elapsed_since "$TEST_START")s, $FAILURES failure(s)"
[ "$FAILURES" -eq 0 ]
