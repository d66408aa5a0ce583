#!/bin/sh
# wine-run.sh PREFIX PROGRAM [ARGUMENT...]
#
# Runs the Windows program PROGRAM under Wine in the Wine prefix PREFIX (an
# absolute directory, created on first use), with Wine's own diagnostics
# silenced, and exits with the program's exit status. The cross toolchain
# makes this the CMAKE_CROSSCOMPILING_EMULATOR, so ctest and GoogleTest's
# test discovery start every program of the build through it.
#
# A fresh prefix takes Wine many seconds to set up, and several Wine
# processes setting one up at once trip over each other; so the first run
# sets it up under a lock while the others wait, and marks it done.
set -eu

if [ "$#" -lt 2 ]; then
    echo "usage: $0 PREFIX PROGRAM [ARGUMENT...]" >&2
    exit 2
fi
WINEPREFIX=$1
shift
export WINEPREFIX
export WINEDEBUG=-all
# No display, no dialogs: do not offer to install Wine's .NET and HTML engines.
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY

ready="$WINEPREFIX/.vistrel-prefix-ready"
if [ ! -e "$ready" ]; then
    mkdir -p "$(dirname "$WINEPREFIX")"
    (
        flock 9
        if [ ! -e "$ready" ]; then
            wineboot --init >/dev/null 2>&1
            # wineboot returns before the prefix is written out; the server
            # exits once it is.
            wineserver --wait
            touch "$ready"
        fi
    ) 9>"$WINEPREFIX.lock"
fi

exec wine "$@"
