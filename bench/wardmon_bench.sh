#!/usr/bin/env bash
# Wardmon's cost and speed under Wine, with the ORRA TSR stand-in installed, in a DOS machine
# and a Wine session of its own:
# - the program's CPU time while idle over 30 s, measured side by side with a bare window whose
#   10 ms timer does nothing (the floor of any program polling at that rate under Wine), and
#   wineserver's beside them;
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

"$wine_env" setup "$prefix"
export WARDEN_DOSVM
WARDEN_DOSVM=$(mktemp -d /tmp/wardmon-bench-XXXXXX)
launchers=()
cleanup() {
    "$wine_env" stop "$prefix" || true
    for launcher in "${launchers[@]}"; do wait "$launcher" 2>/dev/null || true; done
    "$build/bin/orratsr" stop >/dev/null 2>&1 || true
    rm -rf "$WARDEN_DOSVM"
}
trap cleanup EXIT

wmctl() { "$wine_env" run "$prefix" "$build/win/wmctl.exe" "$@" >/dev/null; }

# Starts a Windows program and waits for its window; prints the Linux process of the program
# (the child of the timeout that the runner starts).
start() { # EXE CLASS TITLE
    WARDEN_WINE_TIMEOUT=$((idle_seconds + 300)) "$wine_env" run "$prefix" "$build/win/$1" &
    launchers+=($!)
    wmctl wait "$2" "$3" 30000
}

"$build/bin/orratsr" start >/dev/null
start wardmon.exe WardmonWClass DODIZAREVUZ
wardmon=$(pgrep -P "${launchers[0]}" | head -n1)
start wardmon_timer_floor.exe TimerFloorClass TIMERFLOOR
floor=$(pgrep -P "${launchers[1]}" | head -n1)

# The prefix's wineserver works in a directory named by the prefix's device and inode.
server_dir=server-$(stat -c '%D' "$prefix")-$(printf '%x' "$(stat -c '%i' "$prefix")")
server=
for pid in $(pgrep wineserver); do
    if [ "$(basename "$(readlink "/proc/$pid/cwd")")" = "$server_dir" ]; then server=$pid; fi
done
if [ -z "$wardmon" ] || [ -z "$floor" ] || [ -z "$server" ]; then
    echo "wardmon_bench: processes not found" >&2
    exit 1
fi

ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
hz=$(getconf CLK_TCK)
sleep 2 # let the start-up settle
before=("$(ticks "$wardmon")" "$(ticks "$floor")" "$(ticks "$server")")
start_ns=$(date +%s%N)
sleep "$idle_seconds"
elapsed_ns=$(($(date +%s%N) - start_ns))
after=("$(ticks "$wardmon")" "$(ticks "$floor")" "$(ticks "$server")")
wmctl post TimerFloorClass TIMERFLOOR 0x10 0 # WM_CLOSE: the floor has done its part

latency=$("$wine_env" run "$prefix" "$build/win/wardmon_latency.exe" "$rounds")
field() { awk -v n="$1" '{ print $n }' <<<"$latency"; }

awk -v wt=$((after[0] - before[0])) -v ft=$((after[1] - before[1])) \
    -v st=$((after[2] - before[2])) -v hz="$hz" -v ns="$elapsed_ns" -v period="$period_ms" \
    -v rounds="$rounds" -v median="$(field 4)" -v p99="$(field 6)" \
    -v taken_median="$(field 8)" -v taken_p99="$(field 10)" 'BEGIN {
    seconds = ns / 1e9
    w = 100 * wt / hz / seconds; f = 100 * ft / hz / seconds; s = 100 * st / hz / seconds
    printf "timer period                               %7.2f ms\n", period
    printf "idle CPU over %2.0f s, wardmon.exe            %7.2f %% of a core\n", seconds, w
    printf "idle CPU over %2.0f s, bare 10 ms timer       %7.2f %% of a core", seconds, f
    if (f > 0) printf "  (wardmon / bare = %.2f)", w / f
    printf "\n"
    printf "idle CPU over %2.0f s, wineserver (both)      %7.2f %% of a core\n", seconds, s
    printf "alert latency, %d alerts, median           %7.2f ms = %.2f periods\n", rounds, median, median / period
    printf "alert latency, %d alerts, p99              %7.2f ms = %.2f periods\n", rounds, p99, p99 / period
    printf "  until the poll took it, median           %7.2f ms = %.2f periods\n", taken_median, taken_median / period
    printf "  until the poll took it, p99              %7.2f ms = %.2f periods\n", taken_p99, taken_p99 / period
}'
