#!/bin/sh
# SPDX-License-Identifier: MIT
# wine-run.sh [--win64] PREFIX [PROGRAM [ARGUMENT...]]
# wine-run.sh [--win64] PREFIX --keep-server | --stop-server
#
# Runs the Windows program PROGRAM under Wine in the Wine prefix PREFIX (an
# absolute directory, set up on first use), with Wine's own diagnostics
# silenced, and exits with the program's exit status. With no PROGRAM it only
# gets the prefix ready. The Windows toolchains make this their
# CMAKE_CROSSCOMPILING_EMULATOR, so ctest and GoogleTest's test discovery
# start every program of the build through it.
#
# --keep-server gets the prefix ready and starts its Wine server for good:
# it serves every program started in the prefix until --stop-server stops
# it. A test run starts one so (WinePrefix.cmake): a server that exits when
# idle and is started again by the next program makes that program's start,
# and those of the processes it creates, race the old server's exit and the
# new session's start-up.
#
# --win64: PROGRAM is a 64-bit one; the prefix is made a 64-bit one and the
# program is started by Wine's 64-bit loader, wine64. Without it, `wine`
# starts the program (Debian's picks the 32-bit loader when it is installed).
#
# Every Wine process runs with its address space laid out without
# randomisation (setarch --addr-no-randomize, which the processes it starts
# inherit). Debian's 64-bit Wine has no preloader to reserve the addresses
# Windows fixes before the system's loader places anything: the kernel puts a
# 64-bit program's heap anywhere in the gigabyte above the loader, which now
# and then covers the page Wine must map at 0x7ffe0000 (the shared user
# data). Wine then exits at once and silently (its error is among the
# diagnostics silenced here), and a process starting another sees the start
# fail with error 1359 (ERROR_INTERNAL_ERROR). Without randomisation the heap
# starts right after the loader, far below that page.
#
# Setting up a fresh prefix takes Wine many seconds, longer than test
# discovery waits, and Wine processes setting one up at once trip over each
# other. So the build gets the prefix ready once beforehand (WinePrefix.cmake),
# and a run that still finds it unprepared sets it up under a lock while the
# others wait.
set -eu

wine=wine
if [ "${1-}" = "--win64" ]; then
    shift
    export WINEARCH=win64
    # Debian installs the 64-bit loader outside PATH.
    wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
    if [ ! -x "$wine" ]; then
        echo "$0: no 64-bit Wine loader (Debian: wine64)" >&2
        exit 1
    fi
fi
if [ "$#" -lt 1 ]; then
    echo "usage: $0 [--win64] PREFIX [PROGRAM [ARGUMENT...]]" >&2
    exit 2
fi
WINEPREFIX=$1
shift
export WINEPREFIX
export WINEDEBUG=-all
# No display, no dialogs: do not offer to install Wine's .NET and HTML engines.
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY

# Wine runs a session beside the program: its server and service processes,
# which outlive the program until the server has been idle for a few seconds.
# Started by the program they would share its output, and whoever reads that
# to its end (ctest) would wait for them too; so they are started here, apart
# from it, and kept a little while for the next program.
ready="$WINEPREFIX/.vistrel-prefix-ready"
kept="$WINEPREFIX.server-kept"
mkdir -p "$(dirname "$WINEPREFIX")"
case "${1-}" in
--keep-server)
    # A server already running may be one that exits when idle: it is
    # replaced by one that does not.
    touch "$kept"
    wineserver --kill </dev/null >/dev/null 2>&1 || true
    wineserver --wait </dev/null >/dev/null 2>&1 || true
    set --
    ;;
--stop-server)
    rm -f "$kept"
    wineserver --kill </dev/null >/dev/null 2>&1 || true
    wineserver --wait </dev/null >/dev/null 2>&1 || true
    exit 0
    ;;
esac
persistence=--persistent=5
[ -e "$kept" ] && persistence=--persistent
# The lock is held on descriptor 9, which nothing started here may inherit:
# the server would keep the lock while it lives.
(
    flock 9
    if [ ! -e "$ready" ]; then
        if ! setarch --addr-no-randomize "$wine" wineboot --init </dev/null >/dev/null 2>&1 9>&-; then
            echo "$0: wineboot could not set up the Wine prefix $WINEPREFIX" >&2
            exit 1
        fi
        # wineboot returns before the prefix is written out; the server
        # exits once it is.
        wineserver --wait 9>&-
        touch "$ready"
    fi
    # Succeeds only when no server was running yet.
    if wineserver "$persistence" </dev/null >/dev/null 2>&1 9>&-; then
        setarch --addr-no-randomize "$wine" cmd.exe /c exit </dev/null >/dev/null 2>&1 9>&- || true
    fi
) 9>"$WINEPREFIX.lock"

if [ "$#" -gt 0 ]; then
    exec setarch --addr-no-randomize "$wine" "$@"
fi
