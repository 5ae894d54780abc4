#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Wardmon's cost and speed under Wine as a user runs it: Wine's X11 driver on an X server of
# its own (Xvfb), the ORRA TSR stand-in installed, in a DOS machine of its own:
# - the CPU time while idle over 30 s of Wardmon's whole Wine session (wardmon.exe, the
#   wineserver and Wine's other processes), each part apart, measured side by side with the
#   session of a bare window whose 10 ms timer does nothing (the floor of any program polling at
#   that rate under Wine); each program in a new session of its own, freshly started;
# - the latency from the mailbox write to the alert box being shown, median and 99th
#   percentile over 30 alerts, and the part of it until the poll took the alert, each beside
#   the 10 ms timer period.
#
#   bench/wardmon_bench.sh BUILD_DIR [IDLE_SECONDS] [ROUNDS]
set -euo pipefail
build=$(realpath "${1:?usage: wardmon_bench.sh BUILD_DIR [IDLE_SECONDS] [ROUNDS]}")
idle_seconds=${2:-30}
rounds=${3:-30}
here=$(dirname "$(realpath "$0")")
wine_env=$here/../tests/wardmon/wine_env.sh
prefix=$build/wine-prefix
period_ms=10
source "$here/wine_session_cpu.sh"

"$wine_env" setup "$prefix"
export WARDEN_DOSVM
WARDEN_DOSVM=$(mktemp -d /tmp/wardmon-bench-XXXXXX)
work=$WARDEN_DOSVM
launchers=()
cleanup() {
    "$wine_env" stop "$prefix" || true
    for launcher in "${launchers[@]}"; do wait "$launcher" 2>/dev/null || true; done
    "$build/bin/orratsr" stop >/dev/null 2>&1 || true
    wine_x11_end
    rm -rf "$WARDEN_DOSVM"
}
trap cleanup EXIT
wine_x11_start

wmctl() { "$wine_env" run "$prefix" "$build/win/wmctl.exe" "$@" >/dev/null; }

# Starts a Windows program and waits for its window; the Linux process of the program (the
# child of the timeout that the runner starts) in `program`.
start() { # EXE CLASS TITLE
    WARDEN_WINE_TIMEOUT=$((idle_seconds + 300)) "$wine_env" run "$prefix" "$build/win/$1" >/dev/null &
    launchers+=($!)
    wmctl wait "$2" "$3" 30000
    program=$(pgrep -P "${launchers[-1]}" | head -n1)
    [ -n "$program" ] || { echo "wardmon_bench: $1 not found" >&2; exit 1; }
}

# The idle CPU of a program's own new session: "PROGRAM SERVER HELPERS HELPER_COUNT".
idle_session() { # EXE CLASS TITLE
    "$wine_env" stop "$prefix"
    start "$@"
    sleep 2 # let the start-up settle
    session_cpu "$idle_seconds" "$program"
    wmctl post "$2" "$3" 0x10 0 # WM_CLOSE
}

"$build/bin/orratsr" start >/dev/null
idle_session wardmon_timer_floor.exe TimerFloorClass TIMERFLOOR >"$work/floor.cpu"
read -r floor floor_server floor_helpers floor_count <"$work/floor.cpu"
idle_session wardmon.exe WardmonWClass DODIZAREVUZ >"$work/wardmon.cpu"
read -r wardmon wardmon_server wardmon_helpers wardmon_count <"$work/wardmon.cpu"

# The latency, in Wardmon's session, started anew.
"$wine_env" stop "$prefix"
start wardmon.exe WardmonWClass DODIZAREVUZ
latency=$("$wine_env" run "$prefix" "$build/win/wardmon_latency.exe" "$rounds")
export BENCH_CONDITIONS="$(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg), $("$wine_env" run "$prefix" --version 2>/dev/null || echo Wine)"
field() { awk -v n="$1" '{ print $n }' <<<"$latency"; }

awk -v w="$wardmon" -v ws="$wardmon_server" -v wh="$wardmon_helpers" -v wn="$wardmon_count" \
    -v f="$floor" -v fs="$floor_server" -v fh="$floor_helpers" -v fn="$floor_count" \
    -v seconds="$idle_seconds" -v period="$period_ms" -v rounds="$rounds" \
    -v median="$(field 4)" -v p99="$(field 6)" \
    -v taken_median="$(field 8)" -v taken_p99="$(field 10)" 'BEGIN {
    wt = w + ws + wh; ft = f + fs + fh
    printf "idle CPU over %d s, %% of a core (X11 driver)   Wardmon  bare 10 ms timer\n", seconds
    printf "  the program                              %7.2f  %7.2f\n", w, f
    printf "  wineserver                               %7.2f  %7.2f\n", ws, fs
    printf "  other Wine processes (%d, %d)              %7.2f  %7.2f\n", wn, fn, wh, fh
    printf "  the whole session                        %7.2f  %7.2f", wt, ft
    if (ft > 0) printf "  (Wardmon / bare = %.2f)", wt / ft
    printf "\n"
    printf "alert latency, %d alerts, median           %7.2f ms = %.2f periods\n", rounds, median, median / period
    printf "alert latency, %d alerts, p99              %7.2f ms = %.2f periods\n", rounds, p99, p99 / period
    printf "  until the poll took it, median           %7.2f ms = %.2f periods\n", taken_median, taken_median / period
    printf "  until the poll took it, p99              %7.2f ms = %.2f periods\n", taken_p99, taken_p99 / period
    printf "conditions: %s\n", ENVIRON["BENCH_CONDITIONS"]
}'
