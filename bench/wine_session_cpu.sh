# SPDX-License-Identifier: MIT
# Sourced by the Wardmon benches: the Wine session as a user runs it, on Wine's X11 driver under
# an X server of its own (Xvfb), and the CPU time of every process of that session.
# The caller sets `prefix`, `work` (a folder of its own) and `wine_env`, and calls
# wine_x11_end in its EXIT trap.

source "$(dirname "${BASH_SOURCE[0]}")/../tests/install/x_session.sh"

# An X server of the bench's own, and the prefix's next sessions on the X11 driver.
wine_x11_start() {
    x_session_start "$work"
    "$wine_env" display "$prefix" x11
}

# Puts the prefix back on the null driver that the test suites expect.
wine_x11_end() {
    "$wine_env" display "$prefix" null || true
    x_session_end
}

# The Windows processes of the prefix's session and its wineserver: every Wine process (Wine
# gives each the WINEPREFIX), not the shell and timeout wrappers around them.
session_processes() {
    local process
    for process in /proc/[0-9]*; do
        [[ $(readlink "$process/exe" 2>/dev/null) == */wine* ]] || continue
        if tr '\0' '\n' 2>/dev/null <"$process/environ" | grep -qxF "WINEPREFIX=$prefix"; then
            basename "$process"
        fi
    done
}

is_wineserver() { [[ $(readlink "/proc/$1/exe" 2>/dev/null) == */wineserver* ]]; }

ticks() { # PID... : their user and system time together, in clock ticks (0 for one gone)
    local pid total=0
    for pid in "$@"; do
        total=$((total + $(awk '{ print $14 + $15 }' "/proc/$pid/stat" 2>/dev/null || echo 0)))
    done
    echo "$total"
}

# CPU over SECONDS of the session's processes, split into the programs given, the wineserver
# and Wine's other processes (its services, the desktop, the device and plug-and-play helpers):
# "PROGRAMS_PERCENT SERVER_PERCENT HELPERS_PERCENT HELPER_COUNT", each in % of one core.
session_cpu() { # SECONDS PROGRAM_PID...
    local seconds=$1 pid server= helpers=() start_ns elapsed_ns
    shift
    for pid in $(session_processes); do
        if is_wineserver "$pid"; then
            server=$pid
        elif [[ " $* " != *" $pid "* ]]; then
            helpers+=("$pid")
        fi
    done
    local programs_before server_before helpers_before
    programs_before=$(ticks "$@")
    server_before=$(ticks $server)
    helpers_before=$(ticks "${helpers[@]}")
    start_ns=$(date +%s%N)
    sleep "$seconds"
    elapsed_ns=$(($(date +%s%N) - start_ns))
    awk -v p=$(($(ticks "$@") - programs_before)) -v s=$(($(ticks $server) - server_before)) \
        -v h=$(($(ticks "${helpers[@]}") - helpers_before)) -v n=${#helpers[@]} \
        -v hz="$(getconf CLK_TCK)" -v ns="$elapsed_ns" 'BEGIN {
        f = 100 / hz / (ns / 1e9)
        printf "%.3f %.3f %.3f %d\n", p * f, s * f, h * f, n
    }'
}
