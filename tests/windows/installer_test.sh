#!/usr/bin/env bash
# installer_test.sh -- the Windows downloads under Wine: the installer installs silently
# (/S) under Program Files with its shortcut and its Apps & features entry, the installed
# game started from another folder shows the title, and the uninstaller removes it all;
# the zip unpacked under a folder with non-ASCII letters finds its pictures too.
#
# Usage: installer_test.sh <folder with the downloads> <repo root> <wine prefix> <talvorin-replay>
set -u

DIST=${1:?usage: installer_test.sh <folder with the downloads> <repo root> <wine prefix> <talvorin-replay>}
SETUP=$(ls "$DIST"/talvorin-*-setup.exe 2>/dev/null | head -1)
ZIP=$(ls "$DIST"/talvorin-*-windows-x64.zip 2>/dev/null | head -1)
ROOT=$(cd "${2:?}" && pwd)
WINEPREFIX=$(cd "${3:?}" && pwd) || exit 2
export WINEPREFIX
REPLAY=${4:?}

declare -A TOOL_PACKAGE=(
    [Xvfb]=xvfb [openbox]=openbox [xdotool]=xdotool [wmctrl]=wmctrl
    [import]=imagemagick [convert]=imagemagick [compare]=imagemagick [wine]=wine [unzip]=unzip
)
source "$(dirname "$0")/../support/x_session.sh"
source "$(dirname "$0")/wine_env.sh"

[ -f "$SETUP" ] && [ -f "$ZIP" ] || { echo "FAIL setup: no installer or zip in $DIST" >&2; exit 2; }
check() {  # check <name> <detail template> <command...>
    local name=$1 template=$2 ok=0 detail
    shift 2
    "$@" || ok=1
    detail=$(eval "echo \"$template\"")
    if [ "$ok" -eq 0 ]; then pass "$name" "$detail"; else fail "$name" "$detail"; fi
}

REF=$WORK/ref
mkdir -p "$REF"
printf '3\n' >"$REF/script.txt"
(cd "$ROOT" && "$REPLAY" --frames "$REF" --at 3 "$REF/script.txt" >/dev/null) ||
    { echo "FAIL setup: the replay tool drew no title frame" >&2; exit 2; }
convert "$REF/000003.png" -alpha off "$REF/title.ppm"

GAME_PID= WID= EXIT_CODE=none DIFFER=-
find_window() { WID=$(xdotool search --onlyvisible --name '^TALVORIN$' 2>/dev/null | head -1); [ -n "$WID" ]; }
shows_title() {
    import -silent -window "$WID" "ppm:$WORK/shot.ppm" 2>/dev/null || return 1
    DIFFER=$(compare -metric AE "$WORK/shot.ppm" "$REF/title.ppm" null: 2>&1 | awk '{ print int($1) }')
    [ "$DIFFER" = 0 ]
}
# plays <label> <folder to start in> <exe>: the title, pixel for pixel; End quits with 0.
plays() {
    (cd "$2" && exec wine "$3") >"$WORK/game.$1.out" 2>"$WORK/game.$1.err" &
    GAME_PID=$!
    STARTED_PIDS+=("$GAME_PID")
    if poll 30 find_window; then
        check "$1: the title, pixel for pixel" '$DIFFER pixels differ' poll 20 shows_title
        poll 3 has_focus "$WID" || xdotool windowactivate --sync "$WID" >/dev/null 2>&1
        tap End
    else
        fail "$1: window appears" "stderr: $(head -3 "$WORK/game.$1.err")"
    fi
    EXIT_CODE=none
    if poll 10 process_gone "$GAME_PID"; then
        wait "$GAME_PID"
        EXIT_CODE=$?
        forget_pid "$GAME_PID"
    else
        kill "$GAME_PID" 2>/dev/null
    fi
    GAME_ERR=$WORK/game.$1.err
    check "$1: End on the title, exit code 0, nothing on stderr" \
        'exit $EXIT_CODE; stderr: $(head -c 200 "$GAME_ERR")' test "$EXIT_CODE" = 0 -a ! -s "$GAME_ERR"
    wineserver -w
}
windows_cleanup() { wineserver -w; x_session_cleanup; }
trap windows_cleanup EXIT

start_display 2560x1440
drive=$WINEPREFIX/drive_c
installed="$drive/Program Files/TALVORIN"
shortcut="$drive/ProgramData/Microsoft/Windows/Start Menu/Programs/TALVORIN.lnk"
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\TALVORIN'

wine "$SETUP" /S >"$WORK/setup.out" 2>&1
status=$?
wineserver -w
check "setup.exe /S: exit code 0" 'exit $status' test "$status" = 0
missing=
for file in talvorin.exe img/GameTitle.png img/Map/mapChip.png README.txt LICENSE.txt uninstall.exe; do
    [ -f "$installed/$file" ] || missing+=" $file"
done
check "installed under Program Files" 'missing:${missing:- none}' test -z "$missing"
check "a Start-menu shortcut" '' test -f "$shortcut"
entry=$(wine reg query "$key" 2>/dev/null | tr -d '\r')
wineserver -w
entry_has() { grep -q "$1" <<<"$entry"; }
entry_complete() {
    entry_has "DisplayName.*TALVORIN" && entry_has "DisplayVersion.*[0-9]" &&
        entry_has "Publisher.*TALVORIN" && entry_has "DisplayIcon.*talvorin.exe" &&
        entry_has "EstimatedSize.*0x" && entry_has "UninstallString.*uninstall.exe"
}
check "listed in Apps & features: name, version, publisher, icon, size, uninstaller" \
    '$(echo "$entry" | grep -c REG_) values' entry_complete

elsewhere=$WORK/elsewhere
mkdir -p "$elsewhere"
plays "installed game started from another folder" "$elsewhere" "$installed/talvorin.exe"

# The uninstaller copies itself away and returns; Wine's server waits for it.
wine "$installed/uninstall.exe" /S >"$WORK/uninstall.out" 2>&1
wineserver -w
gone() { [ ! -e "$installed" ] && [ ! -e "$shortcut" ] && ! wine reg query "$key" >/dev/null 2>&1; }
check "the uninstaller removes the folder, the shortcut and the entry" \
    'left: $(ls -A "$installed" 2>/dev/null | tr "\n" " ")' poll 20 gone

# The zip, unpacked where a player with another alphabet might put it.
unicode="$drive/Spiele/Tälvörin ÄÖÜ ñ"
rm -rf "$drive/Spiele"
mkdir -p "$unicode"
unzip -q -o "$ZIP" -d "$unicode"
plays "zip unpacked under a non-ASCII folder" "$elsewhere" "$(echo "$unicode"/talvorin-*/talvorin.exe)"
rm -rf "$drive/Spiele"

[ "$FAILURES" -eq 0 ] && echo "all checks passed" || echo "$FAILURES check(s) failed"
[ "$FAILURES" -eq 0 ]
