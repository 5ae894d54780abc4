#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Wardmon's first start as a new user meets it: the build tree's wardmon launcher run with a new
# HOME and an empty XDG_DATA_HOME (no Wine prefix yet) on an X server of its own (Xvfb), timed
# from its start until Wardmon's icon window shows, and the size of the prefix it made. With
# --against REV the launcher of that git revision runs too, round by round beside it, so that
# both are measured under the same load.
#
#   bench/wardmon_first_start.sh BUILD_DIR [ROUNDS] [--against REV]
set -euo pipefail
build=$(realpath "${1:?usage: wardmon_first_start.sh BUILD_DIR [ROUNDS] [--against REV]}")
rounds=${2:-3}
against=
[ "${3:-}" != --against ] || against=${4:?usage: wardmon_first_start.sh BUILD_DIR [ROUNDS] [--against REV]}
here=$(dirname "$(realpath "$0")")
source "$here/../tests/install/x_session.sh"

work=$(mktemp -d /tmp/wardmon-first-start-XXXXXX)
launcher_pid=
cleanup() {
    [ -z "$launcher_pid" ] || { kill "$launcher_pid" 2>/dev/null; wait_gone "$launcher_pid" 30; } || true
    x_session_end
    rm -rf "$work"
}
trap cleanup EXIT
x_session_start "$work"
set -m

launchers=("$build/bin/wardmon")
names=(this)
if [ -n "$against" ]; then
    # The other revision's launcher, beside the same programs (it finds them next to itself).
    mkdir -p "$work/against/bin"
    git -C "$here/.." show "$against:scripts/wardmon" >"$work/against/bin/wardmon"
    chmod +x "$work/against/bin/wardmon"
    ln -s "$build/bin/orratsr" "$work/against/bin/orratsr"
    ln -s "$build/win" "$work/against/win"
    launchers+=("$work/against/bin/wardmon")
    names+=("$against")
fi

# One first start: seconds until the icon shows, then the prefix's size in MB.
first_start() { # LAUNCHER
    local user
    user=$(mktemp -d "$work/user-XXXXXX")
    mkdir "$user/data"
    local start=$EPOCHREALTIME
    HOME=$user XDG_DATA_HOME=$user/data WARDEN_DOSVM=$user/machine XDG_RUNTIME_DIR= \
        "$1" 2>"$user/launcher.err" &
    launcher_pid=$!
    if ! wait_window '^DODIZAREVUZ$' 300 >/dev/null; then
        echo "wardmon_first_start: no icon from $1: $(cat "$user/launcher.err")" >&2
        exit 1
    fi
    local shown=$EPOCHREALTIME
    kill -TERM "$launcher_pid"
    wait_gone "$launcher_pid" 60
    wait "$launcher_pid" 2>/dev/null || true
    launcher_pid=
    echo "$(awk -v a="$start" -v b="$shown" 'BEGIN { printf "%.1f", b - a }') $(du -sm "$user/data/warden/wine" | cut -f1)"
    rm -rf "$user"
}

declare -A seconds sizes
for round in $(seq "$rounds"); do
    for i in "${!launchers[@]}"; do
        read -r time size < <(first_start "${launchers[$i]}")
        seconds[$i]+="$time "
        sizes[$i]=$size
        echo "round $round, launcher ${names[$i]}: icon after $time s, prefix $size MB"
    done
done
for i in "${!launchers[@]}"; do
    median=$(tr ' ' '\n' <<<"${seconds[$i]}" | grep . | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')
    echo "launcher ${names[$i]}: first start median $median s over $rounds rounds, prefix ${sizes[$i]} MB"
done
echo "conditions: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg), $(wine64 --version 2>/dev/null || /usr/lib/wine/wine64 --version)"
