# SPDX-License-Identifier: MIT
# Sourced by the launcher tests: a work folder, an X server of its own (Xvfb) and the waits on
# its windows. The caller sets `work` cleanup through x_session_end in its EXIT trap.

source "$(dirname "${BASH_SOURCE[0]}")/failures.sh"

# Starts Xvfb and exports DISPLAY once the server says it is ready. -noreset: by default the
# server resets whenever its last client leaves, and a program connecting during the reset is
# refused ("Couldn't open X11 display"), as between two xdotool calls and DOSBox.
# Options given after the folder take the place of -nolisten tcp (a server of its own cookies,
# listening on TCP, for instance).
x_session_start() { # WORK_DIR [XVFB_OPTION...]
    local work=$1
    shift
    (($#)) || set -- -nolisten tcp
    mkfifo "$work/display"
    Xvfb -displayfd 3 -noreset -screen 0 800x600x24 "$@" 3>"$work/display" >/dev/null 2>&1 &
    xvfb_pid=$!
    local number
    if ! read -r -t 60 number <"$work/display"; then
        echo "FAIL: Xvfb did not start" >&2
        exit 1
    fi
    export DISPLAY=:$number
}

x_session_end() {
    [ -z "${xvfb_pid:-}" ] || { kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null; } || true
}

# Waits until a visible window's title matches the pattern; its X id on standard output.
wait_window() { # TITLE_REGEX SECONDS [--class]
    local window deadline=$((SECONDS + $2))
    while [ "$SECONDS" -lt "$deadline" ]; do
        window=$(timeout 5 xdotool search --onlyvisible ${3:---name} "$1" 2>/dev/null | head -n1 || true)
        if [ -n "$window" ]; then
            echo "$window"
            return 0
        fi
        sleep 0.2
    done
    return 1
}

# Waits until the process has ended; false when it still runs after the seconds.
wait_gone() { # PID SECONDS
    local deadline=$((SECONDS + $2))
    while kill -0 "$1" 2>/dev/null; do
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.2
    done
}
