#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The wardmon launcher of the build tree under faults, for real under Xvfb: launchers started
# together (one runs Wardmon, the other says so, also on the desktop); repeated signals during
# the cleanup; a display that cannot be opened, and a wineserver or X server killed under
# Wardmon (a message naming the cause, status 1, and no notice of the shell's); a damaged
# prefix, made again; the machine's folder removed while it runs (the stand-in is still ended);
# alerts faster than boxes are closed (none reported as raised that was not); folders that are
# links or another user's, or below a folder others may change, refused; the launcher's own
# usage and version.
#
#   wardmon_faults_test.sh BUILD_DIR DATA_HOME
# DATA_HOME holds the launcher's Wine prefix, kept between runs since making it takes long.
set -euo pipefail
build=$(realpath "${1:?usage: wardmon_faults_test.sh BUILD_DIR DATA_HOME}")
data_home=$(realpath -m "${2:?usage: wardmon_faults_test.sh BUILD_DIR DATA_HOME}")
here=$(dirname "$(realpath "$0")")
source "$here/x_session.sh"
launcher=$build/bin/wardmon
orratsr=$build/bin/orratsr
prefix=$data_home/warden/wine

work=$(mktemp -d /tmp/wardmon-faults-XXXXXX)
launchers=()
cleanup() {
    local pid
    for pid in "${launchers[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${launchers[@]}"; do wait_gone "$pid" 30 || true; done
    "$orratsr" stop >/dev/null 2>&1 || true
    x_session_end
    rm -rf "$work"
}
trap cleanup EXIT
export HOME=$work XDG_DATA_HOME=$data_home WARDEN_DOSVM=$work/machine
unset XDG_RUNTIME_DIR
x_session_start "$work"
set -m # the launchers take INT and TERM as in a terminal

# The processes of the launcher's Wine session (Wine passes WINEPREFIX to all of them), and the
# stand-in of the test's machine (which has WARDEN_DOSVM in its environment).
processes_with() { # VARIABLE=VALUE PROGRAM_PATTERN
    local environ pid
    for environ in $(grep -lzxF "$1" /proc/[0-9]*/environ 2>/dev/null); do
        pid=${environ#/proc/}
        pid=${pid%/environ}
        # shellcheck disable=SC2053
        if [[ $(readlink "/proc/$pid/exe" 2>/dev/null) == $2 ]]; then
            echo "$pid $(tr '\0' ' ' 2>/dev/null <"/proc/$pid/cmdline")"
        fi
    done
    return 0
}
session_left() { processes_with "WINEPREFIX=$prefix" "*/wine*"; }
stand_in_left() { processes_with "WARDEN_DOSVM=$WARDEN_DOSVM" "$(realpath "$orratsr")"; }

# Starts the build tree's launcher; its PID in `launcher_pid`, its error output in NAME.err.
start_launcher() { # NAME
    "$launcher" 2>"$work/$1.err" &
    launcher_pid=$!
    launchers+=("$launcher_pid")
}

icons() { timeout 5 xdotool search --onlyvisible --name '^DODIZAREVUZ$' 2>/dev/null | wc -l; }

# Waits for the launcher to end; its status in `ended_status`.
wait_launcher() { # PID SECONDS WHAT
    ended_status=0
    wait_gone "$1" "$2" || { fail "$3: the launcher still runs after $2 s"; kill -KILL "$1"; }
    wait "$1" || ended_status=$?
}

# Nothing of the launcher may be left once it ended.
expect_nothing_left() { # WHAT
    local left
    left=$(session_left)
    [ -z "$left" ] || fail "$1: left running: $left"
    left+=$(stand_in_left)
    [ -z "$(stand_in_left)" ] || fail "$1: the stand-in still runs: $(stand_in_left)"
    # What was left goes, so that the next case starts clean.
    [ -z "$left" ] || kill -KILL $(awk '{ print $1 }' <<<"$left") 2>/dev/null || true
}

# The launcher's own words for its own command line.
message=$("$launcher" alert a b 2>&1) && status=0 || status=$?
[ "$status" -eq 2 ] && [[ $message == "usage: wardmon "* ]] ||
    fail "wardmon alert a b: status $status, \"$message\""
message=$("$launcher" --version) && status=0 || status=$?
[ "$status" -eq 0 ] && [[ $message =~ ^wardmon\ [0-9]+\.[0-9]+\.[0-9]+$ ]] ||
    fail "wardmon --version: status $status, \"$message\""

# A display that cannot be opened.
message=$(DISPLAY=:9999 "$launcher" 2>&1) && status=0 || status=$?
[ "$status" -eq 1 ] && [[ $message == *"cannot open the display :9999"* ]] ||
    fail "an unreachable display: status $status, \"$message\""

# Folders that are not the user's own, or links, are neither used nor written through.
elsewhere=$work/elsewhere
mkdir -p "$elsewhere" "$work/linked/data" "$work/strange/data/warden/wine"
ln -s "$elsewhere" "$work/linked/data/warden"
chown nobody "$work/strange/data/warden/wine"
for case in "linked|$work/linked/data/warden" "strange|$work/strange/data/warden/wine"; do
    message=$(XDG_DATA_HOME=$work/${case%%|*}/data "$launcher" 2>&1) && status=0 || status=$?
    [ "$status" -eq 1 ] && [[ $message == *"will not use ${case#*|}"* ]] ||
        fail "${case%%|*} folder: status $status, \"$message\""
done
written=$(find "$elsewhere" "$work/strange/data/warden/wine" -mindepth 1)
[ -z "$written" ] || fail "written through a link or into another user's folder: $written"
# Nor is a data home below a folder that others may change: here one that a group with a member
# besides the user (nobody's primary group) may write.
mkdir -p "$work/shared/data"
chgrp "$(id -g nobody)" "$work/shared"
chmod 0775 "$work/shared"
message=$(XDG_DATA_HOME=$work/shared/data "$launcher" 2>&1) && status=0 || status=$?
[ "$status" -eq 1 ] && [[ $message == *"$work/shared, which other users may change (mode 775)"* ]] ||
    fail "a data home in a folder others may change: status $status, \"$message\""
[ -z "$(ls -A "$work/shared/data")" ] || fail "written below a folder others may change"

# Two launchers started together: one runs Wardmon, the other refuses, and says so on the
# desktop too, as a start from the desktop menu has no terminal to say it on.
start_launcher first
first=$launcher_pid
sleep 0.5 # the second start follows the first closely, as a double click does
start_launcher second
second=$launcher_pid
wait_window '^DODIZAREVUZ$' 120 >/dev/null || fail "no Wardmon from two launchers: $(cat "$work/first.err")"
wait_launcher "$second" 120 "the second of two launchers"
[ "$ended_status" -eq 1 ] && grep -q "already running" "$work/second.err" ||
    fail "the second of two launchers: status $ended_status, $(cat "$work/second.err")"
wait_window '^xmessage$' 30 --classname >/dev/null ||
    fail "the second launcher said nothing on the desktop"
[ "$(icons)" -eq 1 ] || fail "two launchers started together show $(icons) Wardmon icons"

# Alerts faster than anyone closes the boxes: every alert reported as raised is shown.
for i in $(seq 20); do
    ("$launcher" alert >/dev/null 2>&1 && echo raised >>"$work/alerts" || echo refused >>"$work/alerts") &
    sleep 0.016
done
wait_for_alerts() { [ "$(wc -l <"$work/alerts" 2>/dev/null || echo 0)" -ge 20 ]; }
for _ in $(seq 300); do wait_for_alerts && break; sleep 0.1; done
wait_for_alerts || fail "the 20 alerts did not end"
raised=$(grep -c raised "$work/alerts" || true)
boxes=$(timeout 5 xdotool search --onlyvisible --name '^KORVANT$' 2>/dev/null | wc -l)
[ "$raised" -eq "$boxes" ] || fail "20 alerts: $raised reported as raised, $boxes boxes shown"

# A TERM, and more of them during the cleanup: the cleanup still ends everything.
kill -TERM "$first"
sleep 0.3
kill -TERM "$first" 2>/dev/null || true
kill -INT "$first" 2>/dev/null || true
wait_launcher "$first" 60 "repeated signals"
[ "$ended_status" -eq 143 ] || fail "repeated signals: status $ended_status"
expect_nothing_left "repeated signals"

# The machine's folder removed while the launcher runs: the stand-in it started still ends.
start_launcher gone-machine
wait_window '^DODIZAREVUZ$' 120 >/dev/null || fail "no Wardmon: $(cat "$work/gone-machine.err")"
rm -rf "$WARDEN_DOSVM"
kill -TERM "$launcher_pid"
wait_launcher "$launcher_pid" 60 "the machine's folder removed"
expect_nothing_left "the machine's folder removed"

# The wineserver or the X server killed under Wardmon: the launcher names the cause.
session_server() { processes_with "WINEPREFIX=$prefix" "*/wineserver*" | awk '{ print $1; exit }'; }
start_launcher killed-server
wait_window '^DODIZAREVUZ$' 120 >/dev/null || fail "no Wardmon: $(cat "$work/killed-server.err")"
server=$(session_server)
[ -n "$server" ] && kill -KILL "$server" || fail "no wineserver found in the session"
wait_launcher "$launcher_pid" 60 "a killed wineserver"
[ "$ended_status" -eq 1 ] && grep -q "wineserver" "$work/killed-server.err" ||
    fail "a killed wineserver: status $ended_status, $(cat "$work/killed-server.err")"
# In the launcher's words only, not the shell's notice of a killed job.
! grep -q "Killed" "$work/killed-server.err" ||
    fail "a killed wineserver: the shell's notice reached the user: $(cat "$work/killed-server.err")"
expect_nothing_left "a killed wineserver"

x_session_end
xvfb_pid=
mkdir "$work/x2"
x_session_start "$work/x2"
start_launcher killed-x
wait_window '^DODIZAREVUZ$' 120 >/dev/null || fail "no Wardmon: $(cat "$work/killed-x.err")"
kill -KILL "$xvfb_pid"
wait "$xvfb_pid" 2>/dev/null || true
xvfb_pid=
wait_launcher "$launcher_pid" 60 "a killed X server"
[ "$ended_status" -eq 1 ] && grep -q "X server" "$work/killed-x.err" ||
    fail "a killed X server: status $ended_status, $(cat "$work/killed-x.err")"
expect_nothing_left "a killed X server"
mkdir "$work/x3"
x_session_start "$work/x3"

# A damaged prefix is not trusted because of its marker: it is made again, with a word.
for damage in "dosdevices/z:|no drive Z:" "drive_c/windows/system32|system32"; do
    rm -rf "${prefix:?}/${damage%%|*}"
    start_launcher damaged
    wait_window '^DODIZAREVUZ$' 180 >/dev/null || fail "no Wardmon after the damage ${damage%%|*}"
    grep -q "damaged.*${damage#*|}" "$work/damaged.err" ||
        fail "the damage ${damage%%|*} was not named: $(cat "$work/damaged.err")"
    kill -TERM "$launcher_pid"
    wait_launcher "$launcher_pid" 60 "a damaged prefix"
    expect_nothing_left "a damaged prefix"
done

[ "$failures" -eq 0 ] || exit 1
echo "wardmon launcher faults checked"
