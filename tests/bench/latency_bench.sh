#!/usr/bin/env bash
# latency_bench.sh -- key press to picture, measured from outside the programs on one X
# server (Xvfb 2560x1440 with openbox): key_latency injects a real Enter with XTest while the
# title is still, and times it to the first pixels of the answer the X server reports
# (DAMAGE); Escape then brings the game back to the title for the next press. Measured in the
# same run, beside each other:
#   - the SDL anchor (key_anchor: repaints its window at key-down), and the same with a delay
#     added before the repaint, which must read as that much more (the instrument's check);
#   - the game's SDL build, with key_read_probe.so preloaded: how long its frames take from
#     the end of the message check, where their keys are read, to their pixels sent (what
#     reading keys later in the frame could save at most);
#   - the Windows exe under Wine, when given with a Wine prefix;
#   - in Chromium with a window, when given a built site: the anchor page (its canvas
#     repainted in its keydown handler), the same with the delay, and the game with its two
#     hosts (in its worker; on the page's thread).
# Enter on the title is answered one frame later by the game's own rules, so a frame-locked
# game's floor is the anchor + one frame + the wait for its next frame (0 to 16.7 ms) + its
# work. Figures for people to read; nothing here passes or fails on a timing.
#
# Usage: latency_bench.sh <talvorin> <key_anchor> <key_latency> <key_read_probe.so> <repo root>
#            <presses> [<talvorin.exe> <wine prefix>|- -] [<site>|-]
# With TALVORIN_BEFORE_GAME, TALVORIN_BEFORE_EXE or TALVORIN_BEFORE_SITE (another build's
# talvorin, talvorin.exe or site), that build's game is measured too, in the same run.
set -u

GAME=${1:?usage: latency_bench.sh <talvorin> <key_anchor> <key_latency> <key_read_probe.so> <repo root> <presses> [exe prefix|- -] [site|-]}
ANCHOR=${2:?}
LATENCY=${3:?}
PROBE=${4:?}
ROOT=$(cd "${5:?}" && pwd)
PRESSES=${6:?}
EXE=${7:--}
PREFIX=${8:--}
SITE=${9:--}
BEFORE_GAME=${TALVORIN_BEFORE_GAME:-}
BEFORE_EXE=${TALVORIN_BEFORE_EXE:-}
BEFORE_SITE=${TALVORIN_BEFORE_SITE:-}
DELAY_MS=40
for f in "$GAME" "$ANCHOR" "$LATENCY" "$PROBE"; do
    [ -e "$f" ] || { echo "latency_bench: no $f" >&2; exit 2; }
done
declare -A TOOL_PACKAGE=([Xvfb]=xvfb [openbox]=openbox [xdotool]=xdotool [wmctrl]=wmctrl)
source "$(dirname "$0")/../support/x_session.sh"
if [ "$EXE" != - ]; then
    source "$(dirname "$0")/../win32/wine_env.sh"
    WINEPREFIX=$(cd "$PREFIX" && pwd) || exit 2
    export WINEPREFIX
    trap 'wineserver -k 2>/dev/null; x_session_cleanup' EXIT
fi

STATUS=0
# measure <label> <reset key or ""> : key_latency on the window start_game found.
measure() {
    local out
    if ! out=$("$LATENCY" "$WID" "$PRESSES" Return ${2:+"$2"} 2>&1); then
        echo "$1: FAILED: $out"
        STATUS=1
        return
    fi
    echo "$out" | sed "s/^/$1: /" | tee -a "$WORK/results"
}

start_display 2560x1440
GAME_DIR=$ROOT
WINDOW_NAME='^TALVORIN key anchor$'
GAME_COMMAND=("$ANCHOR" 1920 1080)
start_game anchor && measure "SDL anchor" "" || STATUS=1
end_game
GAME_COMMAND=("$ANCHOR" 1920 1080 "$DELAY_MS")
start_game anchor-delay && measure "SDL anchor +$DELAY_MS ms" "" || STATUS=1
end_game
WINDOW_NAME='^TALVORIN$'
GAME_COMMAND=(env TALVORIN_PROBE="$WORK/probe" LD_PRELOAD="$PROBE" "$GAME")
if start_game game; then
    measure "SDL game" Escape
    wmctrl -i -c "$WID"
    wait_game_exit 10
    sed 's/^/SDL game, from its keys read to its pixels sent: /' "$WORK/probe" 2>/dev/null
else
    STATUS=1
fi
end_game
if [ -n "$BEFORE_GAME" ]; then
    GAME_COMMAND=("$BEFORE_GAME")
    start_game before-game && measure "before: SDL game" Escape || STATUS=1
    end_game
fi
if [ "$EXE" != - ]; then
    WINDOW_TIMEOUT=60
    # Wine's window belongs to a process of its own, not to the one started.
    find_window() {
        WID=$(xdotool search --onlyvisible --name "$WINDOW_NAME" 2>/dev/null | head -1)
        [ -n "$WID" ]
    }
    for exe in "$EXE" ${BEFORE_EXE:+"$BEFORE_EXE"}; do
        label="Windows exe under Wine"
        [ "$exe" = "$EXE" ] || label="before: $label"
        GAME_COMMAND=(wine "$exe")
        start_game wine && measure "$label" Escape || STATUS=1
        [ -n "$WID" ] && wmctrl -i -c "$WID"
        wineserver -w
    done
fi
if [ "$SITE" != - ]; then
    /usr/bin/python3 "$(dirname "$0")/latency_browser.py" "$SITE" "$LATENCY" "$PRESSES" \
        "$DELAY_MS" ${BEFORE_SITE:+"$BEFORE_SITE"} | tee -a "$WORK/results"
    [ "${PIPESTATUS[0]}" -eq 0 ] || STATUS=1
fi

# The instrument's check: the anchor with the delay, against the anchor, by median.
echo
awk -v d="$DELAY_MS" -F': ' '
    $2 ~ /^median/ { split($2, f, " "); median[$1] = f[2] }
    END {
        for (label in median) {
            if (label ~ /anchor$/ && (label " +" d " ms") in median) {
                added = median[label " +" d " ms"] - median[label]
                printf "check: %s +%d ms reads +%.1f ms (%s)\n", label, d, added,
                       (added > d - 8 && added < d + 8) ? "as it should" : "NOT as it should"
            }
        }
    }' "$WORK/results"
exit "$STATUS"
