#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Another user floods a resident whose process may open 1024 files, from PROCESSES processes at
# once (8 by default), each keeping COUNT connections (4,000 by default) to the resident's port
# and opening a new one whenever one is closed: every process of one kind (silent, one byte,
# one byte short of a hello, a whole hello, 512 bytes of garbage, connect-send-reset churn),
# then a mixed flood (the processes take the kinds in turn). Each process connects from a
# loopback address of its own, so that their connections do not share one address's ports.
# Meanwhile the owner calls on both ways in, each call on a connection of its own as every
# `wdset /1+` makes one: the Linux machine tool over the Unix socket, and the Windows machine
# tool under Wine over the port (its opening retried for up to 2 s). Prints, side by side in one
# run for no flood and each kind, the resident's share of a core and its largest resident
# memory, the strangers' share, and for each way in how many calls were answered with their
# median, p99 and slowest time. The Linux call timeout is 250 ms. Needs root (the strangers run
# as nobody); loopback only; SECONDS (20 by default) per row, after the flood is up.
# Usage: bench/dosvm_flood.sh [BUILD_DIR] [SECONDS] [COUNT] [PROCESSES]
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
seconds=${2:-20}
connections=${3:-4000}
processes=${4:-8}
kinds=(silent trickle partial greeting garbage churn)

machine=$(mktemp -d)
chmod 755 "$machine"
export WARDEN_DOSVM=$machine/machine
wine_env=$PWD/tests/wardmon/wine_env.sh
prefix=$build/wine-prefix
windows_tool=$build/win/dosvm_machine_tool.exe
resident_pid=
stranger_pids=()
series_pids=()
stop_strangers() {
    for pid in "${stranger_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${stranger_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    stranger_pids=()
}
cleanup() {
    stop_strangers
    for pid in "${series_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    [ -n "$resident_pid" ] && kill "$resident_pid" 2>/dev/null || true
    [ -x "$windows_tool" ] && "$wine_env" stop "$prefix" >/dev/null 2>&1 || true
    rm -rf "$machine"
}
trap cleanup EXIT

# The strangers run from a copy that nobody can reach, whatever folder the build lies in.
stranger=$machine/hostile_peer
cp "$build/bin/dosvm_hostile_peer" "$stranger"
chmod 755 "$stranger"

cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat" 2>/dev/null || echo 0; }
rss_kib() { awk '/^VmRSS/ {print $2}' "/proc/$1/status" 2>/dev/null || echo 0; }
now_ns() { date +%s%N; }
hz=$(getconf CLK_TCK)

if [ -x "$windows_tool" ]; then
    "$wine_env" setup "$prefix"
    "$wine_env" run "$prefix" "$windows_tool" peek 0 >/dev/null 2>&1 || true # Wine started once
fi

prlimit --nofile=1024 "$build/bin/dosvm_test_resident" besieged answer 6e >"$machine/resident.out" &
resident_pid=$!
for _ in $(seq 100); do [ -s "$WARDEN_DOSVM/besieged.contact" ] && break; sleep 0.05; done
port=$(cut -d' ' -f1 "$WARDEN_DOSVM/besieged.contact")

# COUNT answered / calls, median, p99 and slowest of a series' output (microseconds, outcome).
summary() {
    sort -n "$1" | awk '{ t[NR] = $1; if ($2 == "answered") a++ }
        function q(f) { i = int(f * NR + 0.999); if (i < 1) i = 1; return t[i] / 1000 }
        END { if (NR == 0) { printf "%9s %8s %8s %8s", "0/0", "-", "-", "-"; exit }
              printf "%9s %7.1fms %7.1fms %7.1fms", (a + 0) "/" NR, q(0.5), q(0.99), q(1) }'
}

echo "$processes processes × $connections connections of each kind; the resident may open 1024" \
    "files; $seconds s a row; $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-9s %8s %9s %9s | %9s %9s %9s %9s | %9s %9s %9s %9s\n' flood resident "res. KiB" \
    strangers "Linux" median p99 slowest "Windows" median p99 slowest
for flood in none "${kinds[@]}" mixed; do
    if [ "$flood" != none ]; then
        for i in $(seq 0 $((processes - 1))); do
            kind=$flood
            [ "$flood" = mixed ] && kind=${kinds[$((i % ${#kinds[@]}))]}
            prlimit --nofile=20000 setpriv --reuid=65534 --regid=65534 --clear-groups \
                "$stranger" flood "$port" "$connections" $((seconds + 200)) "$kind" \
                "127.0.$((1 + i / 200)).$((10 + i % 200))" >"$machine/stranger.$i" &
            stranger_pids+=($!)
        done
        for i in $(seq 0 $((processes - 1))); do
            for _ in $(seq 1800); do grep -q made "$machine/stranger.$i" && break; sleep 0.1; done
            grep -q made "$machine/stranger.$i" ||
                echo "($flood: stranger $i made fewer than $connections connections in 180 s)"
        done
    fi
    resident_start=$(cpu_ticks "$resident_pid")
    strangers_start=0
    for pid in "${stranger_pids[@]}"; do strangers_start=$((strangers_start + $(cpu_ticks "$pid"))); done
    start=$(now_ns)
    : >"$machine/linux.times" >"$machine/windows.times"
    "$build/bin/dosvm_machine_tool" series 6e 1000 $((seconds * 40)) 20 >"$machine/linux.times" &
    series_pids=($!)
    if [ -x "$windows_tool" ]; then
        WARDEN_WINE_TIMEOUT=$((seconds * 30 + 60)) "$wine_env" run "$prefix" "$windows_tool" series 6e 2000 $((seconds * 10)) 50 2>/dev/null |
            tr -d '\r' >"$machine/windows.times" &
        series_pids+=($!)
    fi
    largest_rss=0
    while [ $(($(now_ns) - start)) -lt $((seconds * 1000000000)) ]; do
        rss=$(rss_kib "$resident_pid")
        [ "$rss" -gt "$largest_rss" ] && largest_rss=$rss
        sleep 0.2
    done
    elapsed_ms=$((($(now_ns) - start) / 1000000))
    resident_ticks=$(($(cpu_ticks "$resident_pid") - resident_start))
    strangers_ticks=0
    for pid in "${stranger_pids[@]}"; do strangers_ticks=$((strangers_ticks + $(cpu_ticks "$pid"))); done
    strangers_ticks=$((strangers_ticks - strangers_start))
    for pid in "${series_pids[@]}"; do wait "$pid" || true; done
    series_pids=()
    share() { awk -v t="$1" -v hz="$hz" -v ms="$elapsed_ms" 'BEGIN { printf "%.1f%%", 100 * t / hz / (ms / 1000) }'; }
    printf '%-9s %8s %9s %9s | %s | %s\n' "$flood" "$(share "$resident_ticks")" "$largest_rss" \
        "$(share "$strangers_ticks")" "$(summary "$machine/linux.times")" \
        "$(summary "$machine/windows.times")"
    stop_strangers
    sleep 2 # the strangers' last connections reach their deadline
done
