# wine_env.sh -- sourced by the scripts that run Windows programs under Wine in the tests.
# Wine says nothing of its own, writes no menu entries (winemenubuilder off) and installs no
# .NET or HTML engine.
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d;winedbg.exe=d"
# Wine turns Unix file names into Windows ones by the locale's character set: in the C
# locale (a bare environment, as in a container) a program under a folder named with
# letters beyond ASCII is not found. The same locale everywhere, and C.UTF-8 is always there.
export LC_ALL=C.UTF-8
