#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Screenshots of Wardmon under Wine on an X server of its own (Xvfb): the icon, both alert
# boxes and the About box, as PNG files in OUT_DIR. Each must show a picture, not a blank.
#
#   screenshots.sh BUILD_DIR OUT_DIR
set -euo pipefail
build=$(realpath "${1:?usage: screenshots.sh BUILD_DIR OUT_DIR}")
out=$(realpath -m "${2:?usage: screenshots.sh BUILD_DIR OUT_DIR}")
here=$(dirname "$(realpath "$0")")
wine_env=$here/wine_env.sh
# The About command, as Wardmon's menu and window procedure define it.
idm_about=$(awk '$1 == "#define" && $2 == "IDM_ABOUT" { print $3 }' "$here/../../wardmon/menu_commands.h")
[ -n "$idm_about" ] || { echo "screenshots.sh: IDM_ABOUT not found" >&2; exit 1; }
prefix=$build/wine-prefix
mkdir -p "$out"

"$wine_env" setup "$prefix"
export WARDEN_DOSVM
WARDEN_DOSVM=$(mktemp -d /tmp/wardmon-shots-XXXXXX)
xvfb=
cleanup() {
    "$wine_env" display "$prefix" null || true
    [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
    [ -z "$xvfb" ] || wait "$xvfb" 2>/dev/null || true
    "$build/bin/orratsr" stop >/dev/null 2>&1 || true
    rm -rf "$WARDEN_DOSVM"
}
trap cleanup EXIT

# An X server of its own; it tells its display number once it is ready.
mkfifo "$WARDEN_DOSVM/display"
Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp 3>"$WARDEN_DOSVM/display" >/dev/null 2>&1 &
xvfb=$!
read -r -t 30 number <"$WARDEN_DOSVM/display"
export DISPLAY=:$number
"$wine_env" display "$prefix" x11

"$build/bin/orratsr" start >/dev/null
"$wine_env" run "$prefix" "$build/win/wardmon.exe" &
wmctl() { "$wine_env" run "$prefix" "$build/win/wmctl.exe" "$@" >/dev/null; }
wmctl wait WardmonWClass DODIZAREVUZ 30000

# Waits for the X window of a title and shoots it; the whole screen for the icon.
shoot() { # NAME TITLE|-
    local window=root
    if [ "$2" != - ]; then
        for _ in $(seq 200); do
            window=$(timeout 5 xdotool search --onlyvisible --name "^$2\$" 2>/dev/null | head -n1 || true)
            [ -z "$window" ] || break
            sleep 0.05
        done
        [ -n "$window" ] || { echo "screenshots: no window $2" >&2; exit 1; }
    fi
    sleep 0.3 # the box paints itself after it is mapped
    timeout 20 import -display "$DISPLAY" -window "$window" "$out/$1.png"
    if [ "$2" = - ]; then # the icon lies in the lower left corner of the screen
        convert "$out/$1.png" -gravity SouthWest -crop 200x40+0+0 +repage "$out/$1.png"
    fi
    local spread
    spread=$(identify -format '%[fx:standard_deviation]' "$out/$1.png")
    awk -v s="$spread" 'BEGIN { exit !(s > 0.02) }' || {
        echo "screenshots: $1.png is blank" >&2
        exit 1
    }
}

shoot icon -
"$build/bin/orratsr" alert
shoot alert-korvant KORVANT
wmctl ok '#32770' KORVANT
wmctl gone '#32770' KORVANT
"$build/bin/orratsr" alert Stoned.Empire.Monkey
shoot alert-veldtar VELDTAR
wmctl ok '#32770' VELDTAR
wmctl gone '#32770' VELDTAR
wmctl post WardmonWClass DODIZAREVUZ 0x111 "$idm_about"
shoot about "About Wardmon"
wmctl ok '#32770' "About Wardmon"
wmctl post WardmonWClass DODIZAREVUZ 0x112 0xF060
"$wine_env" stop "$prefix"
echo "screenshots in $out"
