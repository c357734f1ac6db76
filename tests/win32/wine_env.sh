# shellcheck shell=bash
# wine_env.sh -- sourced by the scripts that run Windows programs under Wine in the tests.
# Wine says nothing of its own (unless WINEDEBUG asks for it), writes no menu entries
# (winemenubuilder off) and installs no .NET or HTML engine.
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d;winedbg.exe=d"
# Wine turns Unix file names into Windows ones by the locale's character set: in the C
# locale (a bare environment, as in a container) a program under a folder named with
# letters beyond ASCII is not found. The same locale everywhere, and C.UTF-8 is always there.
export LC_ALL=C.UTF-8

# Wine's own processes (its services and the device host) start with a prefix's session and
# write on the standard error of the program that started it, so that a crash of one of
# them reads as that program's. wine_session_open LOG starts the session (or joins the one
# running) with a stand-by program of its own, whose errors and so its services' go to LOG,
# and keeps it until wine_session_close; a program started in between joins that session
# and its streams hold only its own words. Nothing asks wineserver -w to wait meanwhile.
WINE_KEEPER='' WINE_HOLD='' WINE_KEEPER_DIR=''
wine_session_open() {
    local log=$1 polls=0
    WINE_KEEPER_DIR=$(mktemp -d) && mkfifo "$WINE_KEEPER_DIR/hold" || return 0
    # cmd says "up" once it runs (a new session's services are started by then) and then
    # waits on its input, a pipe held here, until wine_session_close lets go of it.
    wine cmd /c "echo up& set /p line=" \
        <"$WINE_KEEPER_DIR/hold" >"$WINE_KEEPER_DIR/said" 2>>"$log" &
    WINE_KEEPER=$!
    exec {WINE_HOLD}>"$WINE_KEEPER_DIR/hold"
    until grep -q up "$WINE_KEEPER_DIR/said" 2>/dev/null; do
        if ! kill -0 "$WINE_KEEPER" 2>/dev/null || [ "$polls" -ge 1200 ]; then
            # The program to come starts the session itself, as it would without this.
            echo "wine session: the stand-by program did not come up (Wine's words, if any," \
                "in $log); going on without it" >&2
            wine_session_close
            return 0
        fi
        polls=$((polls + 1))
        sleep 0.1
    done
}
wine_session_close() {
    [ -z "$WINE_HOLD" ] || exec {WINE_HOLD}>&-
    if [ -n "$WINE_KEEPER" ]; then
        local polls=0
        while kill -0 "$WINE_KEEPER" 2>/dev/null && [ "$polls" -lt 100 ]; do
            polls=$((polls + 1))
            sleep 0.1
        done
        kill "$WINE_KEEPER" 2>/dev/null
        wait "$WINE_KEEPER" 2>/dev/null
    fi
    [ -z "$WINE_KEEPER_DIR" ] || rm -rf "$WINE_KEEPER_DIR"
    WINE_KEEPER='' WINE_HOLD='' WINE_KEEPER_DIR=''
}
# wine_session_end: the session closed, then every Wine process of the prefix waited for
# (wineserver -w would wait for good while the stand-by program runs).
wine_session_end() {
    wine_session_close
    wineserver -w
}

# wine_desktop_ready LOG: Wine's desktop process (explorer.exe) on this X display, up before
# a game starts. Left to Wine, it starts with a program's first window and Wine waits 10 s
# for it; on a loaded machine it can take longer, and the program then gets no window for
# the rest of the session (the game says "Windows refused to create it"). So it is started
# here, as Wine starts it, and its windows are waited for, up to 120 s; a game then finds it
# running. Its errors go to LOG.
wine_desktop_ready() {
    local log=$1 polls=0
    # By its file, so that Wine runs it itself (a bare name goes through start.exe, which
    # would wait for it and so hold the session open for good). Without the stand-by
    # program's pipe: the desktop lives to the end of the session, and holding the pipe it
    # would keep the stand-by program from ever seeing it closed (wine_session_close would
    # wait its 10 s and kill it).
    (
        [ -z "$WINE_HOLD" ] || exec {WINE_HOLD}>&-
        exec wine "$WINEPREFIX/drive_c/windows/system32/explorer.exe" /desktop
    ) >/dev/null 2>>"$log" &
    until xdotool search --class '^explorer\.exe$' >/dev/null 2>&1; do
        if [ "$polls" -ge 1200 ]; then
            echo "wine desktop: explorer.exe shows no window after 120 s (see $log)" >&2
            return 1
        fi
        polls=$((polls + 1))
        sleep 0.1
    done
}
# wine_game_session LOG: a session (wine_session_open) and its desktop, for a game to start in.
wine_game_session() {
    wine_session_open "$1"
    wine_desktop_ready "$1"
}
# How the tests start a game under Wine: with Wine's diagnostics on, so that a game Wine
# could not give a window (as above) says why on its stderr.
# shellcheck disable=SC2034  # read by the scripts that source this file
WINE_GAME=(env "WINEDEBUG=-all,err+winediag" wine)
