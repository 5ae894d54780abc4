#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The launchers' display check, against an X server of its own that lets in only the holders of
# its cookie:
#   - x-display-check opens the display, through its socket or TCP, with the user's cookie (an
#     entry for this machine's display, or a wildcard one) and says why it does not open
#     otherwise: a wrong cookie, none, one for another display, no server, a DISPLAY that names
#     no display, none set;
#   - both launchers, with a PATH that holds no xdpyinfo, refuse a display that does not open
#     with status 1 and its reason, and go on where it opens;
#   - a Wine prefix that is a file is named as a file.
#
#   display_check_test.sh BUILD_DIR
set -euo pipefail
build=$(realpath "${1:?usage: display_check_test.sh BUILD_DIR}")
check=$build/bin/x-display-check
work=$(mktemp -d /tmp/warden-display-XXXXXX)
source "$(dirname "$(realpath "$0")")/x_session.sh"
cleanup() {
    x_session_end
    rm -rf "$work"
}
trap cleanup EXIT

# The server reads its cookies from its own authority file, whatever display they are listed for.
cookie=$(mcookie)
xauth -q -f "$work/server.auth" add :0 . "$cookie" 2>/dev/null
# It listens on TCP too, for the display named by host; the cookie keeps everyone else out.
x_session_start "$work" -auth "$work/server.auth" -listen tcp
display=$DISPLAY
number=${display#:}

# The user's authority files.
xauth -q -f "$work/good" add "$display" . "$cookie" 2>/dev/null
xauth -q -f "$work/wrong" add "$display" . "$(mcookie)" 2>/dev/null
xauth -q -f "$work/other-display" add ":$((number + 1))" . "$cookie" 2>/dev/null
# A wildcard entry (family FFFF, no address), as ssh and containers write them.
counted() { printf "\\x$(printf %02x $((${#1} >> 8)))\\x$(printf %02x $((${#1} & 255)))%s" "$1"; }
{
    printf '\xff\xff\x00\x00'
    counted "$number"
    counted MIT-MAGIC-COOKIE-1
    printf '\x00\x10'
    printf '%b' "$(sed 's/../\\x&/g' <<<"$cookie")"
} >"$work/wild"

# DISPLAY | XAUTHORITY | STATUS | what the message must hold
cases="
$display|$work/good|0|
$display|$work/wild|0|
$display|$work/wrong|1|refused the connection: Invalid MIT-MAGIC-COOKIE-1 key
localhost$display|$work/good|0|
localhost$display|$work/wrong|1|refused the connection: Invalid MIT-MAGIC-COOKIE-1 key
$display|$work/missing|1|refused the connection: Authorization required
$display|$work/other-display|1|refused the connection
:$((number + 50))|$work/good|1|no X server listens at /tmp/.X11-unix/X$((number + 50))
nonsense|$work/good|1|names no display number
|$work/good|1|DISPLAY is not set
"
while IFS='|' read -r name authority expected reason; do
    [ -n "$authority" ] || continue
    status=0
    said=$(env DISPLAY="$name" XAUTHORITY="$authority" "$check" 2>&1) || status=$?
    [ "$status" -eq "$expected" ] && [[ $said == *"$reason"* ]] &&
        { [ "$expected" -ne 0 ] || [ -z "$said" ]; } ||
        fail "DISPLAY=$name, $(basename "$authority"): status $status, \"$said\""
done <<<"$cases"

# A PATH without xdpyinfo: everything of /usr/bin but it, and a DOSBox that only says it ran.
mkdir "$work/path"
for program in /usr/bin/*; do
    [ "$(basename "$program")" = xdpyinfo ] || ln -s "$program" "$work/path/"
done
rm -f "$work/path/dosbox"
printf '#!/bin/sh\necho "dosbox ran"\n' >"$work/path/dosbox"
chmod +x "$work/path/dosbox"
launch() { # XAUTHORITY LAUNCHER
    env PATH="$work/path" HOME="$work" XDG_DATA_HOME="$work/data" WARDEN_DOSVM="$work/machine" \
        DISPLAY="$display" XAUTHORITY="$1" "$build/bin/$2" 2>&1
}
for launcher in wdset-dos wardmon; do
    status=0
    said=$(launch "$work/wrong" "$launcher") || status=$?
    [ "$status" -eq 1 ] && [[ $said == *"cannot open the display $display"*"Invalid MIT-MAGIC-COOKIE-1 key"* ]] ||
        fail "$launcher on a display that refuses it: status $status, \"$said\""
done
said=$(launch "$work/good" wdset-dos) || fail "wdset-dos on a display that opens: \"$said\""
[[ $said == *"dosbox ran"* ]] || fail "wdset-dos did not start DOSBox on a display that opens: \"$said\""

# Past the display, wardmon names a Wine prefix that is a file as a file.
mkdir -p "$work/data/warden" # made private by the wdset-dos runs above
touch "$work/data/warden/wine"
status=0
said=$(launch "$work/good" wardmon) || status=$?
[ "$status" -eq 1 ] && [[ $said == *"$work/data/warden/wine: it is a file, not a folder"* ]] ||
    fail "wardmon with a prefix that is a file: status $status, \"$said\""

[ "$failures" -eq 0 ] || exit 1
echo "display check checked"
