#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs the project's Windows programs under Wine, in a prefix of the build tree made here.
#
#   wine_env.sh setup PREFIX            make the prefix, once (again only if it is unfinished)
#   wine_env.sh display PREFIX null|x11 the display driver of the prefix's next session
#   wine_env.sh run PREFIX PROGRAM ARGS run a Windows program (under the step timeout)
#   wine_env.sh stop PREFIX             end the prefix's session: every program and wineserver
#
# Every Wine suite runs in the one prefix made here, whole, before its first test (the wine_prefix
# fixture). The prefix: Wine's null display driver (for tests without a screen), the X11 driver
# unmanaged (no window manager stalls every close), MessageBeep in the relay trace (seen only
# with WINEDEBUG=+relay) and marlett.ttf among the fonts. WINEDEBUG is -all unless set.
# WARDEN_WINE_TIMEOUT bounds every step in seconds (default 60).
set -euo pipefail

WINE64=$(dpkg -L wine64 2>/dev/null | grep -m1 '/wine64$' || true)
[ -x "${WINE64:-}" ] || WINE64=/usr/lib/wine/wine64
WINESERVER=$(command -v wineserver || echo /usr/lib/wine/wineserver64)
STEP_TIMEOUT=${WARDEN_WINE_TIMEOUT:-60}

usage() {
    echo "usage: wine_env.sh setup|display|run|stop PREFIX ..." >&2
    exit 2
}

[ $# -ge 2 ] || usage
command=$1
export WINEPREFIX
WINEPREFIX=$(realpath -m "$2")
shift 2
export WINELOADER=$WINE64 WINEARCH=win64 WINEDEBUG=${WINEDEBUG:--all}

wine_step() { timeout --kill-after=5 "$STEP_TIMEOUT" "$WINE64" "$@"; }

set_value() { # KEY NAME VALUE
    wine_step reg add "$1" /v "$2" /d "$3" /f >/dev/null
}

set_display() {
    set_value 'HKCU\Software\Wine\Drivers' Graphics "$1"
}

setup() {
    if [ -f "$WINEPREFIX/.warden-ready" ]; then
        return
    fi
    rm -rf "$WINEPREFIX"
    mkdir -p "$(dirname "$WINEPREFIX")"
    # Wine makes the prefix, and only then is anything else run in it: its first session is
    # over (every process of the making has ended) before the settings are written. No .NET or
    # HTML engine and no menu entries: no program under test needs them.
    (unset DISPLAY && WINEDLLOVERRIDES="mscoree=;mshtml=;winemenubuilder.exe=d" \
        timeout --kill-after=10 300 "$WINE64" wineboot -i >/dev/null 2>&1)
    timeout 120 "$WINESERVER" -w
    set_display null
    set_value 'HKCU\Software\Wine\X11 Driver' Managed N
    set_value 'HKCU\Software\Wine\Debug' RelayInclude 'user32.MessageBeep'
    local fonts
    fonts=$(dpkg -L wine 2>/dev/null | grep -m1 '/marlett.ttf$' || true)
    [ -n "$fonts" ] || fonts=/usr/share/wine/fonts/marlett.ttf
    cp "$fonts" "$WINEPREFIX/drive_c/windows/Fonts/"
    stop
    touch "$WINEPREFIX/.warden-ready"
}

stop() {
    timeout 30 "$WINESERVER" -k 2>/dev/null || true
    timeout 30 "$WINESERVER" -w 2>/dev/null || true
}

case $command in
setup) setup ;;
display)
    [ $# -eq 1 ] || usage
    stop
    set_display "$1"
    stop
    ;;
run)
    [ $# -ge 1 ] || usage
    exec timeout --kill-after=5 "$STEP_TIMEOUT" "$WINE64" "$@"
    ;;
stop) stop ;;
*) usage ;;
esac
