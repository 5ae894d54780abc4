#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The wardmon launcher, installed and from the build tree, for real under Xvfb: it says so
# without a display; it starts the ORRA TSR stand-in and Wardmon, whose "DODIZAREVUZ" icon
# window shows; an alert shows its box; Request and About reach the running Wardmon; a second
# launcher refuses to start another; after TERM, and after INT, no process of its Wine session
# (nor the stand-in it started) is left.
#
#   wardmon_launcher_test.sh BUILD_DIR DATA_HOME
# DATA_HOME holds the launcher's Wine prefix, kept between runs since making it takes long; the
# first-use notice is checked when the prefix is new.
set -euo pipefail
build=$(realpath "${1:?usage: wardmon_launcher_test.sh BUILD_DIR DATA_HOME}")
data_home=$(realpath -m "${2:?usage: wardmon_launcher_test.sh BUILD_DIR DATA_HOME}")
here=$(dirname "$(realpath "$0")")
source "$here/x_session.sh"
launcher=$build/bin/wardmon
prefix=$data_home/warden/wine

work=$(mktemp -d /tmp/wardmon-launcher-XXXXXX)
launcher_pid=
cleanup() {
    [ -z "$launcher_pid" ] || kill "$launcher_pid" 2>/dev/null || true
    [ -z "$launcher_pid" ] || wait_gone "$launcher_pid" 30 || true
    x_session_end
    rm -rf "$work"
}
trap cleanup EXIT
export HOME=$work XDG_DATA_HOME=$data_home WARDEN_DOSVM=$work/machine
unset XDG_RUNTIME_DIR

# The processes of the launcher's Wine session: Wine passes WINEPREFIX to all of them.
session_processes() {
    local process
    for process in /proc/[0-9]*; do
        if tr '\0' '\n' 2>/dev/null <"$process/environ" | grep -qxF "WINEPREFIX=$prefix"; then
            tr '\0' ' ' 2>/dev/null <"$process/cmdline"
            echo
        fi
    done
}

status=0
message=$(env -u DISPLAY "$launcher" 2>&1) || status=$?
[ "$status" -eq 1 ] && [[ $message == *"no display"* ]] ||
    fail "without a display: status $status, \"$message\""

x_session_start "$work"

# With job control, a launcher started in the background takes INT as it does in a terminal
# (without it, the shell starts background commands with INT ignored).
set -m

# Starts the launcher and waits for Wardmon's icon window; false when it does not show.
start_launcher() { # LAUNCHER
    "$1" 2>"$work/launcher.err" &
    launcher_pid=$!
    wait_window '^DODIZAREVUZ$' 120 >/dev/null && return
    fail "no DODIZAREVUZ window from $1: $(cat "$work/launcher.err")"
    return 1
}

# Ends the launcher by the signal; it must end with the status, leaving nothing running.
end_launcher() { # SIGNAL STATUS
    kill "-$1" "$launcher_pid"
    local status=0
    wait_gone "$launcher_pid" 60 || fail "the launcher still runs 60 s after $1"
    wait "$launcher_pid" || status=$?
    launcher_pid=
    [ "$status" -eq "$2" ] || fail "the launcher ended with status $status after $1"
    local left
    left=$(session_processes)
    [ -z "$left" ] || fail "left running after $1: $left"
    if "$build/bin/orratsr" status >/dev/null 2>&1; then
        fail "the stand-in the launcher started still runs after $1"
        "$build/bin/orratsr" stop >/dev/null 2>&1 || true
    fi
}

# The installed launcher, finding its programs in share/warden/windows, with every command.
cmake --install "$build" --prefix "$work/prefix" >/dev/null
installed=$work/prefix/bin/wardmon
new_prefix=0
[ -f "$prefix/.warden-ready" ] || new_prefix=1
if start_launcher "$installed"; then
    grep -q "started the stand-in" "$work/launcher.err" || fail "no word of the stand-in"
    notices=$(grep -c "making its Wine prefix" "$work/launcher.err" || true)
    [ "$notices" -eq "$new_prefix" ] || fail "prefix notice shown $notices times, new prefix $new_prefix"

    "$installed" alert
    wait_window '^KORVANT$' 30 >/dev/null || fail "the alert showed no box"
    request_before=$("$build/bin/orratsr" status | head -n1)
    "$installed" request || fail "request was not sent"
    for _ in $(seq 50); do
        [ "$("$build/bin/orratsr" status | head -n1)" = "$request_before" ] || break
        sleep 0.1
    done
    [ "$("$build/bin/orratsr" status | head -n1)" != "$request_before" ] ||
        fail "Request changed nothing in the mailbox: $request_before"
    status=0
    message=$("$launcher" 2>&1) || status=$?
    [ "$status" -eq 1 ] && [[ $message == *"already running"* ]] ||
        fail "a second launcher: status $status, \"$message\""
    "$installed" about || fail "about was not sent"
    wait_window '^About Wardmon$' 30 >/dev/null || fail "no About box"
fi
end_launcher TERM 143

# The build tree's launcher, finding its programs in win/, ended as Ctrl-C ends it.
start_launcher "$launcher" && end_launcher INT 130

[ "$failures" -eq 0 ] || exit 1
echo "wardmon launcher checked"
