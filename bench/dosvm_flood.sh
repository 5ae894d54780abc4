#!/usr/bin/env bash
# Another user floods a resident whose process may open 1024 files with COUNT connections of each
# kind at once (silent, one byte, a caller's hello, 512 bytes of garbage, connect-send-reset
# churn); the owner keeps calling, each call a process of its own on a connection of its own, as
# every `wdset /1+` is. Prints, side by side in one run for no flood and each kind, the
# resident's share of a core and its largest resident memory, the stranger's own share, how many
# of the owner's calls were answered, their median, p99 and slowest time (the call timeout is
# 250 ms), and how many calls over the loopback port (the Windows side's way, with the key) were
# answered. SECONDS per kind (35 by default) covers the moment, 30 s on, when the system lets
# silent connections in after all. Needs root (the stranger runs as nobody); loopback only.
# Usage: bench/dosvm_flood.sh [BUILD_DIR] [SECONDS] [COUNT]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
seconds=${2:-35}
connections=${3:-16000}

machine=$(mktemp -d)
chmod 755 "$machine"
export WARDEN_DOSVM=$machine/machine
resident_pid=
stranger_pid=
cleanup() {
    [ -n "$stranger_pid" ] && kill "$stranger_pid" 2>/dev/null || true
    [ -n "$resident_pid" ] && kill "$resident_pid" 2>/dev/null || true
    rm -rf "$machine"
}
trap cleanup EXIT

# The stranger runs from a copy that nobody can reach, whatever folder the build lies in.
stranger=$machine/hostile_peer
cp "$build/bin/dosvm_hostile_peer" "$stranger"
chmod 755 "$stranger"

cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat" 2>/dev/null || echo 0; }
rss_kib() { awk '/^VmRSS/ {print $2}' "/proc/$1/status"; }
now_ns() { date +%s%N; }

prlimit --nofile=1024 "$build/bin/dosvm_test_resident" besieged answer 6e >"$machine/resident.out" &
resident_pid=$!
for _ in $(seq 100); do [ -s "$WARDEN_DOSVM/besieged.contact" ] && break; sleep 0.05; done
port=$(cut -d' ' -f1 "$WARDEN_DOSVM/besieged.contact")
key=$(cut -d' ' -f2 "$WARDEN_DOSVM/besieged.contact")
hz=$(getconf CLK_TCK)

echo "$connections connections of each kind; the resident may open 1024 files; $seconds s a row"
printf '%-9s %9s %9s %9s %9s %8s %8s %8s %8s\n' flood resident "res. KiB" stranger answered \
    median p99 slowest "port"
for kind in none silent trickle greeting garbage churn; do
    stranger_pid=
    if [ "$kind" != none ]; then
        prlimit --nofile=20000 setpriv --reuid=65534 --regid=65534 --clear-groups \
            "$stranger" flood "$port" "$connections" $((seconds + 150)) "$kind" \
            >"$machine/stranger.out" &
        stranger_pid=$!
        for _ in $(seq 1200); do grep -q made "$machine/stranger.out" && break; sleep 0.1; done
        grep -q made "$machine/stranger.out" || echo "($kind: the stranger made fewer than $connections connections in 120 s)"
    fi
    resident_start=$(cpu_ticks "$resident_pid")
    stranger_start=$([ -n "$stranger_pid" ] && cpu_ticks "$stranger_pid" || echo 0)
    start=$(now_ns)
    answered=0 calls=0 port_answered=0 port_calls=0 largest_rss=0
    : >"$machine/times"
    while [ $(($(now_ns) - start)) -lt $((seconds * 1000000000)) ]; do
        before=$(now_ns)
        reply=$("$build/bin/dosvm_machine_tool" call 6e 1000 0 0 0 0 0)
        echo $((($(now_ns) - before) / 1000)) >>"$machine/times"
        calls=$((calls + 1))
        [ "$reply" = "1000 1001 006e 0000 0000 0000" ] && answered=$((answered + 1))
        if [ $((calls % 5)) -eq 0 ]; then
            port_calls=$((port_calls + 1))
            [ "$("$build/bin/dosvm_hostile_peer" call "$port" "$key")" = "answered 1001" ] &&
                port_answered=$((port_answered + 1))
        fi
        rss=$(rss_kib "$resident_pid")
        [ "$rss" -gt "$largest_rss" ] && largest_rss=$rss
        sleep 0.02
    done
    elapsed_ms=$((($(now_ns) - start) / 1000000))
    resident_ticks=$(($(cpu_ticks "$resident_pid") - resident_start))
    stranger_ticks=$([ -n "$stranger_pid" ] && echo $(($(cpu_ticks "$stranger_pid") - stranger_start)) || echo 0)
    share() { awk -v t="$1" -v hz="$hz" -v ms="$elapsed_ms" 'BEGIN { printf "%.1f%%", 100 * t / hz / (ms / 1000) }'; }
    quantile() { sort -n "$machine/times" | awk -v q="$1" '{ v[NR] = $1 } END { i = int(q * NR + 0.999); if (i < 1) i = 1; printf "%.1fms", v[i] / 1000 }'; }
    printf '%-9s %9s %9s %9s %9s %8s %8s %8s %8s\n' "$kind" "$(share "$resident_ticks")" \
        "$largest_rss" "$(share "$stranger_ticks")" "$answered/$calls" "$(quantile 0.5)" \
        "$(quantile 0.99)" "$(quantile 1)" "$port_answered/$port_calls"
    if [ -n "$stranger_pid" ]; then
        kill "$stranger_pid"
        wait "$stranger_pid" 2>/dev/null || true
    fi
    sleep 1.5 # the stranger's last connections reach their deadline
done
