#!/usr/bin/env bash
# Wardmon's cost and speed under Wine, with the ORRA TSR stand-in installed, in a DOS machine
# and a Wine session of its own: the program's CPU time while idle over 30 s (wineserver's
# beside it), and the latency from the mailbox write to the alert box being shown, median and
# 99th percentile over 30 alerts, each beside the 10 ms timer period.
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
launcher=
cleanup() {
    "$wine_env" stop "$prefix" || true
    [ -z "$launcher" ] || wait "$launcher" 2>/dev/null || true
    "$build/bin/orratsr" stop >/dev/null 2>&1 || true
    rm -rf "$WARDEN_DOSVM"
}
trap cleanup EXIT

"$build/bin/orratsr" start >/dev/null
WARDEN_WINE_TIMEOUT=$((idle_seconds + 300)) "$wine_env" run "$prefix" "$build/win/wardmon.exe" &
launcher=$!
"$wine_env" run "$prefix" "$build/win/wmctl.exe" wait WardmonWClass DODIZAREVUZ 30000 >/dev/null

# The Linux process of wardmon.exe: the child of the timeout that the runner started.
program=$(pgrep -P "$launcher" | head -n1)
# The prefix's wineserver works in a directory named by the prefix's device and inode.
server_dir=server-$(stat -c '%D' "$prefix")-$(printf '%x' "$(stat -c '%i' "$prefix")")
server=
for pid in $(pgrep wineserver); do
    if [ "$(basename "$(readlink "/proc/$pid/cwd")")" = "$server_dir" ]; then server=$pid; fi
done
[ -n "$program" ] && [ -n "$server" ] || { echo "wardmon_bench: processes not found" >&2; exit 1; }
ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
hz=$(getconf CLK_TCK)

sleep 2 # let the start-up settle
program_before=$(ticks "$program")
server_before=$(ticks "$server")
start_ns=$(date +%s%N)
sleep "$idle_seconds"
elapsed_ns=$(($(date +%s%N) - start_ns))
program_ticks=$(($(ticks "$program") - program_before))
server_ticks=$(($(ticks "$server") - server_before))

latency=$("$wine_env" run "$prefix" "$build/win/wardmon_latency.exe" "$rounds")
median=$(awk '{ print $4 }' <<<"$latency")
p99=$(awk '{ print $6 }' <<<"$latency")
taken_median=$(awk '{ print $8 }' <<<"$latency")
taken_p99=$(awk '{ print $10 }' <<<"$latency")

awk -v pt="$program_ticks" -v st="$server_ticks" -v hz="$hz" -v ns="$elapsed_ns" \
    -v secs="$idle_seconds" -v period="$period_ms" -v median="$median" -v p99="$p99" \
    -v rounds="$rounds" -v taken_median="$taken_median" -v taken_p99="$taken_p99" 'BEGIN {
    seconds = ns / 1e9
    printf "timer period                          %6.2f ms\n", period
    printf "idle CPU over %d s, wardmon.exe       %6.2f %% of a core\n", secs, 100 * pt / hz / seconds
    printf "idle CPU over %d s, wineserver        %6.2f %% of a core\n", secs, 100 * st / hz / seconds
    printf "alert latency over %d alerts, median  %6.2f ms = %.2f periods\n", rounds, median, median / period
    printf "alert latency over %d alerts, p99     %6.2f ms = %.2f periods\n", rounds, p99, p99 / period
    printf "  of which until the poll took it, median %6.2f ms = %.2f periods\n", taken_median, taken_median / period
    printf "  of which until the poll took it, p99    %6.2f ms = %.2f periods\n", taken_p99, taken_p99 / period
}'
