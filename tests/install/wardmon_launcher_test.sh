#!/usr/bin/env bash
# The wardmon launcher from the build tree, for real under Xvfb: it says so without a display;
# it starts the ORRA TSR stand-in and Wardmon, whose "DODIZAREVUZ" icon window shows; an alert
# shows its box; Request and About reach the running Wardmon; a second launcher refuses to start
# another; after TERM no process of its Wine session (nor the stand-in it started) is left.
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
new_prefix=0
[ -f "$prefix/.warden-ready" ] || new_prefix=1
"$launcher" 2>"$work/launcher.err" &
launcher_pid=$!

if wait_window '^DODIZAREVUZ$' 120 >/dev/null; then
    grep -q "started the stand-in" "$work/launcher.err" || fail "no word of the stand-in"
    notices=$(grep -c "making its Wine prefix" "$work/launcher.err" || true)
    [ "$notices" -eq "$new_prefix" ] || fail "prefix notice shown $notices times, new prefix $new_prefix"

    "$launcher" alert
    wait_window '^KORVANT$' 30 >/dev/null || fail "the alert showed no box"
    request_before=$("$build/bin/orratsr" status | head -n1)
    "$launcher" request || fail "request was not sent"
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
    "$launcher" about || fail "about was not sent"
    wait_window '^About Wardmon$' 30 >/dev/null || fail "no About box"
else
    fail "no DODIZAREVUZ window: $(cat "$work/launcher.err")"
fi

kill -TERM "$launcher_pid"
status=0
wait_gone "$launcher_pid" 60 || fail "the launcher still runs 60 s after TERM"
wait "$launcher_pid" || status=$?
launcher_pid=
[ "$status" -eq 143 ] || fail "the launcher ended with status $status after TERM"
left=$(session_processes)
[ -z "$left" ] || fail "left running after TERM: $left"
if "$build/bin/orratsr" status >/dev/null 2>&1; then
    fail "the stand-in the launcher started still runs"
    "$build/bin/orratsr" stop >/dev/null 2>&1 || true
fi

[ "$failures" -eq 0 ] || exit 1
echo "wardmon launcher checked"
