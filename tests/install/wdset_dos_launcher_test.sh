#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The wdset-dos launcher as installed, for real under Xvfb: it says so without a display; it
# opens DOSBox with its drive C: in $XDG_DATA_HOME/warden/drive-c, where a key sequence typed into
# the window (Display page, WARDEN Face off, leave, save) leaves the expected WARDEN.CFG; a
# second run with arguments leaves that file as it is.
#
#   wdset_dos_launcher_test.sh BUILD_DIR
set -euo pipefail
build=$(realpath "${1:?usage: wdset_dos_launcher_test.sh BUILD_DIR}")
here=$(dirname "$(realpath "$0")")
source "$here/x_session.sh"

work=$(mktemp -d /tmp/wdset-dos-launcher-XXXXXX)
launcher_pid=
cleanup() {
    [ -z "$launcher_pid" ] || kill "$launcher_pid" 2>/dev/null || true
    x_session_end
    rm -rf "$work"
}
trap cleanup EXIT
cmake --install "$build" --prefix "$work/prefix" >/dev/null
launcher=$work/prefix/bin/wdset-dos
export HOME=$work/home XDG_DATA_HOME=$work/data SDL_AUDIODRIVER=dummy
mkdir -p "$HOME"
drive=$XDG_DATA_HOME/warden/drive-c

status=0
message=$(env -u DISPLAY "$launcher" 2>&1) || status=$?
[ "$status" -eq 1 ] && [[ $message == *"no display"* ]] ||
    fail "without a display: status $status, \"$message\""
x_session_start "$work"

# Runs the launcher, types the keys into its DOSBox window once WDSET has made or found its
# file, then leaves DOSBox with EXIT at the prompt it returns to.
run_and_type() { # "ARGS" KEY...
    local arguments=$1
    shift
    # shellcheck disable=SC2086 # the arguments are WDSET's, split as a shell would
    "$launcher" $arguments >"$work/launcher.log" 2>&1 &
    launcher_pid=$!
    local window
    if ! window=$(wait_window dosbox 30 --class); then
        fail "no DOSBox window: $(cat "$work/launcher.log")"
        return
    fi
    for _ in $(seq 150); do
        [ ! -e "$drive/WARDEN.CFG" ] || break
        sleep 0.2
    done
    sleep 1.5 # WDSET draws its screen, or prints its message, and waits
    xdotool windowfocus "$window"
    local key
    for key in "$@" e x i t Return; do
        xdotool key "$key"
        sleep 0.3
    done
    wait_gone "$launcher_pid" 30 || fail "DOSBox did not end after EXIT"
    wait "$launcher_pid" || fail "the launcher ended with status $?"
    launcher_pid=
}

# The built-in record with the WARDEN Face switch (bit 1) off: switch word FBFD.
expected=$work/expected.cfg
{
    printf '\xfd\xfb%s' "Contact a Software Engineer for Help."
    head -c $((274 - 2 - 37)) /dev/zero
} >"$expected"

run_and_type "" Right Return Right Escape Escape y y
cmp "$expected" "$drive/WARDEN.CFG" || fail "WARDEN.CFG after the typed keys: $(od -An -tx1 -N8 "$drive/WARDEN.CFG")"
for program in WDSET.EXE WARDSENS.COM; do
    cmp -s "$build/dos/$program" "$drive/$program" || fail "$program was not copied to the drive"
done

run_and_type "/EL-"
cmp "$expected" "$drive/WARDEN.CFG" || fail "the second run changed WARDEN.CFG"

[ "$failures" -eq 0 ] || exit 1
echo "wdset-dos launcher checked"
