#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Wardmon under load, under Wine with the ORRA TSR stand-in, in a DOS machine and a Wine session
# of its own on Wine's X11 driver (an X server of its own, Xvfb), measured side by side in one
# run:
#   - a storm of K alerts from the stand-in while load_closer closes the boxes as they appear:
#     the count of boxes shown against K;
#   - the idle CPU time of one copy and of 50 copies polling the one mailbox, with the
#     wineserver's and that of Wine's other processes of the session beside them, and their
#     ratio;
#   - the alert latency (mailbox write to box shown; wardmon_latency.exe) with one copy and with
#     50 copies, median and 99th percentile, and their ratio.
#
#   bench/wardmon_load.sh BUILD_DIR [K] [COPIES] [IDLE_SECONDS] [ROUNDS]
set -euo pipefail
build=$(realpath "${1:?usage: wardmon_load.sh BUILD_DIR [K] [COPIES] [IDLE_SECONDS] [ROUNDS]}")
storm_count=${2:-500}
copies=${3:-50}
idle_seconds=${4:-10}
rounds=${5:-30}
here=$(dirname "$(realpath "$0")")
wine_env=$here/../tests/wardmon/wine_env.sh
prefix=$build/wine-prefix
orratsr=$build/bin/orratsr
source "$here/wine_session_cpu.sh"

"$wine_env" setup "$prefix"
export WARDEN_DOSVM
WARDEN_DOSVM=$(mktemp -d /tmp/wardmon-load-XXXXXX)
work=$WARDEN_DOSVM
launchers=()
cleanup() {
    "$wine_env" stop "$prefix" || true
    for launcher in "${launchers[@]}"; do wait "$launcher" 2>/dev/null || true; done
    "$orratsr" stop >/dev/null 2>&1 || true
    wine_x11_end
    rm -rf "$WARDEN_DOSVM"
}
trap cleanup EXIT
"$wine_env" stop "$prefix"
wine_x11_start

wine_run() { "$wine_env" run "$prefix" "$build/win/$1" "${@:2}"; }

# Starts N more copies at once and waits until TOTAL windows exist.
start_copies() { # N TOTAL
    for _ in $(seq "$1"); do
        WARDEN_WINE_TIMEOUT=3600 "$wine_env" run "$prefix" "$build/win/wardmon.exe" &
        launchers+=($!)
    done
    wine_run wmctl.exe wait WardmonWClass DODIZAREVUZ 120000 "$2" >/dev/null
}

# The Linux processes of the copies: each the child of the timeout that the runner started.
copy_processes() {
    for launcher in "${launchers[@]}"; do pgrep -P "$launcher" | head -n1; done
}

# Idle CPU over idle_seconds of the whole session: "COPIES SERVER HELPERS" in % of a core.
idle_cpu() {
    local programs
    mapfile -t programs < <(copy_processes)
    sleep 2 # let the start-up settle
    session_cpu "$idle_seconds" "${programs[@]}" | awk '{ print $1, $2, $3 }'
}

# The latency of ROUNDS alerts: "MEDIAN_MS P99_MS".
latency() {
    wine_run wardmon_latency.exe "$rounds" | awk '{ print $4, $6 }'
}

"$orratsr" start >/dev/null
address=$("$orratsr" status | sed -n 's/^mailbox at //p')
start_copies 1 1

# The storm, with one copy.
closer_output=$WARDEN_DOSVM/closer.out
wine_run load_closer.exe boxes "$address" "$storm_count" --seed 1 >"$closer_output" &
closer=$!
"$orratsr" storm "$storm_count" --seed 1 --gap 20 --timeout 10000 >"$WARDEN_DOSVM/storm.out" ||
    echo "wardmon_load: the storm stopped: $(tail -n1 "$WARDEN_DOSVM/storm.out")" >&2
wait "$closer" || echo "wardmon_load: the closer saw fewer boxes than alerts" >&2
shown=$(wc -l <"$closer_output")
while_shown=$(awk '$4 == "FF" { n++ } END { print n + 0 }' "$WARDEN_DOSVM/storm.out")
kept=$(awk -F'\t' '$2 == "kept" { n++ } END { print n + 0 }' "$closer_output")
on_top=$(awk -F'\t' '$2 == "on-top" { n++ } END { print n + 0 }' "$closer_output")

read -r one_cpu one_server one_helpers < <(idle_cpu)
read -r one_median one_p99 < <(latency)
start_copies $((copies - 1)) "$copies"
read -r many_cpu many_server many_helpers < <(idle_cpu)
read -r many_median many_p99 < <(latency)

export BENCH_CONDITIONS="$(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg), X11 driver under Xvfb"
awk -v k="$storm_count" -v shown="$shown" -v while_shown="$while_shown" -v kept="$kept" \
    -v on_top="$on_top" -v n="$copies" -v secs="$idle_seconds" -v rounds="$rounds" \
    -v c1="$one_cpu" -v s1="$one_server" -v cn="$many_cpu" -v sn="$many_server" \
    -v h1="$one_helpers" -v hn="$many_helpers" \
    -v m1="$one_median" -v p1="$one_p99" -v mn="$many_median" -v pn="$many_p99" 'BEGIN {
    printf "storm: %d of %d alerts shown (%d lost); %d stored while a box was shown,\n", shown, k, k - shown, while_shown
    printf "       shown above the open box %d, kept through the close of the box %d\n", on_top, kept
    printf "idle CPU over %d s          1 copy      %d copies   ratio\n", secs, n
    printf "  copies, %% of a core     %8.2f   %10.2f   %6.1f  (%.3f %% a copy)\n", c1, cn, cn / c1, cn / n
    printf "  wineserver, %% of a core %8.2f   %10.2f   %6.1f\n", s1, sn, sn / s1
    printf "  other Wine processes     %8.2f   %10.2f\n", h1, hn
    t1 = c1 + s1 + h1; tn = cn + sn + hn
    printf "  whole session            %8.2f   %10.2f   %6.1f  (%.3f %% a copy)\n", t1, tn, tn / t1, tn / n
    printf "alert latency, %d alerts\n", rounds
    printf "  median, ms               %8.2f   %10.2f   %6.2f\n", m1, mn, mn / m1
    printf "  p99, ms                  %8.2f   %10.2f   %6.2f\n", p1, pn, pn / p1
    printf "conditions: %s\n", ENVIRON["BENCH_CONDITIONS"]
}'
