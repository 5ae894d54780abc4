#!/usr/bin/env bash
# Another user holds 1100 connections to a resident whose process may open 1024 files; the
# owner keeps calling, each call on a connection of its own. Prints, side by side in one run for
# no flood and each kind of flood, the resident's share of a core, the stranger's own share, how
# many of the owner's calls the resident answered and the slowest of them (the call timeout is
# 250 ms). SECONDS per kind (35 by default) covers the moment, 30 s on, when the system lets
# silent connections in after all. Needs root (the stranger runs as nobody).
# Usage: bench/dosvm_flood.sh [BUILD_DIR] [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
seconds=${2:-35}
connections=1100

machine=$(mktemp -d)
export WARDEN_DOSVM=$machine/machine
resident_pid=
stranger_pid=
cleanup() {
    [ -n "$stranger_pid" ] && kill "$stranger_pid" 2>/dev/null || true
    [ -n "$resident_pid" ] && kill "$resident_pid" 2>/dev/null || true
    rm -rf "$machine"
}
trap cleanup EXIT

cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
now_ns() { date +%s%N; }

prlimit --nofile=1024 "$build/bin/dosvm_test_resident" besieged answer 6e >"$machine/resident.out" &
resident_pid=$!
for _ in $(seq 100); do [ -s "$WARDEN_DOSVM/besieged.contact" ] && break; sleep 0.05; done
port=$(cut -d' ' -f1 "$WARDEN_DOSVM/besieged.contact")
hz=$(getconf CLK_TCK)

printf '%-10s %16s %16s %10s %14s\n' flood "resident (core)" "stranger (core)" answered "slowest call"
for kind in none silent trickle greeting; do
    stranger_pid=
    if [ "$kind" != none ]; then
        prlimit --nofile=4096 setpriv --reuid=65534 --regid=65534 --clear-groups \
            "$build/bin/dosvm_hostile_peer" flood "$port" "$connections" $((seconds + 30)) "$kind" \
            >"$machine/stranger.out" &
        stranger_pid=$!
        for _ in $(seq 200); do grep -q holding "$machine/stranger.out" && break; sleep 0.05; done
    fi
    resident_start=$(cpu_ticks "$resident_pid")
    stranger_start=$([ -n "$stranger_pid" ] && cpu_ticks "$stranger_pid" || echo 0)
    start=$(now_ns)
    answered=0
    calls=0
    slowest=0
    while [ $(($(now_ns) - start)) -lt $((seconds * 1000000000)) ]; do
        before=$(now_ns)
        reply=$("$build/bin/dosvm_machine_tool" call 6e 1000 0 0 0 0 0)
        took=$((($(now_ns) - before) / 1000000))
        [ "$took" -gt "$slowest" ] && slowest=$took
        calls=$((calls + 1))
        [ "$reply" = "1000 1001 006e 0000 0000 0000" ] && answered=$((answered + 1))
        sleep 0.02
    done
    elapsed_ms=$((($(now_ns) - start) / 1000000))
    resident_ticks=$(($(cpu_ticks "$resident_pid") - resident_start))
    stranger_ticks=$([ -n "$stranger_pid" ] && echo $(($(cpu_ticks "$stranger_pid") - stranger_start)) || echo 0)
    share() { awk -v t="$1" -v hz="$hz" -v ms="$elapsed_ms" 'BEGIN { printf "%.1f%%", 100 * t / hz / (ms / 1000) }'; }
    printf '%-10s %16s %16s %10s %14s\n' "$kind" "$(share "$resident_ticks")" \
        "$(share "$stranger_ticks")" "$answered/$calls" "${slowest} ms"
    if [ -n "$stranger_pid" ]; then
        kill "$stranger_pid"
        wait "$stranger_pid" 2>/dev/null || true
    fi
    sleep 1.5 # the stranger's last connections reach their deadline
done
