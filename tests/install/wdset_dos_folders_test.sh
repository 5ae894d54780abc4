#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The folders of the installed wdset-dos launcher, with a stand-in for DOSBox that notes the
# drive it is given (DOSBox itself is the other launcher test's):
#   - drive C: is $XDG_DATA_HOME/warden/drive-c, apart from the DOS programs of an install into
#     ~/.local; a drive that earlier launchers kept in warden/dos is moved there once, and where
#     that folder is the install's own only the user's files move;
#   - another user's folder or link on the way, or a folder others may change, at any depth from
#     /, is refused with a message and status 1, and nothing is written through it; a link of
#     the user's own in the drive is replaced, not written through.
#
#   wdset_dos_folders_test.sh BUILD_DIR
set -euo pipefail
build=$(realpath "${1:?usage: wdset_dos_folders_test.sh BUILD_DIR}")
if [ "$(id -u)" -ne 0 ]; then
    echo "not root: another user's folders and links cannot be planted"
    exit 77
fi
source "$(dirname "$(realpath "$0")")/x_session.sh"
work=$(mktemp -d /tmp/wdset-dos-folders-XXXXXX)
trap 'x_session_end; rm -rf "$work"' EXIT
chmod 0755 "$work"
# The launcher opens the display before it starts DOSBox: an X server of the test's own.
x_session_start "$work"

cmake --install "$build" --prefix "$work/prefix" >/dev/null
mkdir "$work/stand-in"
cat >"$work/stand-in/dosbox" <<'STAND_IN'
#!/bin/sh
echo "$2" >"$DOSBOX_NOTE"
STAND_IN
chmod +x "$work/stand-in/dosbox"
export PATH=$work/stand-in:$PATH

# Runs the launcher at PREFIX with a data home of DATA; status, messages and the mount in $run_*.
run_launcher() { # PREFIX DATA
    export DOSBOX_NOTE=$work/note
    rm -f "$DOSBOX_NOTE"
    run_status=0
    run_messages=$(HOME=$work/home XDG_DATA_HOME=$2 "$1/bin/wdset-dos" 2>&1) || run_status=$?
    run_mount=$(cat "$DOSBOX_NOTE" 2>/dev/null || true)
}

# The move of an old drive: once, whole from a folder of its own, and only the user's files
# from the install's own folder (an install into the data home's prefix).
for layout in own-folder install-folder; do
    data=$work/$layout/share
    prefix=$work/prefix
    if [ "$layout" = install-folder ]; then
        prefix=$work/$layout
        cmake --install "$build" --prefix "$prefix" >/dev/null
    fi
    old=$data/warden/dos
    mkdir -p "$old"
    chmod 0755 "$old"
    printf 'users record' >"$old/WARDEN.CFG"
    run_launcher "$prefix" "$data"
    drive=$data/warden/drive-c
    [ "$run_status" -eq 0 ] || fail "$layout: status $run_status: $run_messages"
    [ "$(stat -c %a "$drive")" = 700 ] || fail "$layout: the drive has mode $(stat -c %a "$drive")"
    [ "$run_mount" = "mount c \"$drive\"" ] || fail "$layout: DOSBox mounted: $run_mount"
    [ "$(cat "$drive/WARDEN.CFG" 2>/dev/null)" = "users record" ] ||
        fail "$layout: WARDEN.CFG did not move to the drive"
    for program in WDSET.EXE WARDSENS.COM; do
        cmp -s "$build/dos/$program" "$drive/$program" || fail "$layout: $program not on the drive"
    done
    if [ "$layout" = install-folder ]; then
        [ ! -e "$old/WARDEN.CFG" ] && [ -f "$old/WDSET.EXE" ] && [ -f "$old/WARDSENS.COM" ] ||
            fail "install-folder: the install's folder holds $(ls "$old")"
    else
        [ ! -e "$old" ] || fail "own-folder: the old drive is still there"
        mkdir -p "$old"
        printf 'later' >"$old/WARDEN.CFG"
        run_launcher "$prefix" "$data"
        [ "$(cat "$drive/WARDEN.CFG")" = "users record" ] && [ -f "$old/WARDEN.CFG" ] ||
            fail "own-folder: a second old drive was moved too"
    fi
done

# Another user's hands on the way. Each case lays out the data home in $data; the launcher must
# refuse, leave root's file and folder as they were and start no DOSBox.
as_nobody() { chown -h nobody "$@"; }
secret=$work/secret
private=$work/private
lay_out() { # CASE
    data=$work/cases/$1
    mkdir -p "$data"
    case $1 in
    nobodys-warden-folder)
        chmod 1777 "$data"
        mkdir -p "$data/warden/dos" "$data/warden/drive-c"
        ln -s "$secret" "$data/warden/dos/WDSET.EXE"
        ln -s "$secret" "$data/warden/drive-c/WDSET.EXE"
        chmod 0777 "$data/warden/dos" "$data/warden/drive-c"
        as_nobody -R "$data/warden"
        ;;
    nobodys-warden-link)
        chmod 1777 "$data"
        ln -s "$private" "$data/warden"
        as_nobody "$data/warden"
        ;;
    nobodys-drive-links)
        mkdir -m 1777 "$data/warden"
        ln -s "$private" "$data/warden/dos"
        ln -s "$private" "$data/warden/drive-c"
        as_nobody "$data/warden/dos" "$data/warden/drive-c"
        ;;
    nobodys-data-home)
        as_nobody "$data"
        ;;
    data-home-all-may-write)
        chmod 0777 "$data"
        ;;
    data-home-a-shared-group-may-write) # nobody's primary group
        chgrp "$(id -g nobody)" "$data"
        chmod 0775 "$data"
        ;;
    folder-above-a-shared-group-may-write) # a private data home in a home others may change
        chgrp "$(id -g nobody)" "$data"
        chmod 0775 "$data"
        data=$data/share
        mkdir -m 0700 "$data"
        ;;
    nobodys-link-above) # a missing data home behind nobody's link to root's folder
        ln -s "$private" "$data/home"
        as_nobody "$data/home"
        data=$data/home/share
        ;;
    esac
}
for case in nobodys-warden-folder nobodys-warden-link nobodys-drive-links nobodys-data-home \
    data-home-all-may-write data-home-a-shared-group-may-write \
    folder-above-a-shared-group-may-write nobodys-link-above; do
    rm -rf "$secret" "$private"
    printf 'root only' >"$secret"
    chmod 0600 "$secret"
    mkdir -m 0700 "$private"
    lay_out "$case"
    run_launcher "$work/prefix" "$data"
    [ "$run_status" -eq 1 ] && [[ $run_messages == wdset-dos:* ]] ||
        fail "$case: status $run_status, \"$run_messages\""
    [ -z "$run_mount" ] || fail "$case: DOSBox was started ($run_mount)"
    printf 'root only' | cmp -s - "$secret" || fail "$case: root's file was written"
    [ -z "$(ls -A "$private")" ] || fail "$case: root's folder got $(ls -A "$private")"
done

# Folders that the user's private group may write (root's group has no member but root) are the
# user's own, as where the umask is 002; the launcher's own folders are made private.
data=$work/private-group/share
mkdir -p "$data/warden"
chmod 0775 "$work/private-group" "$data" "$data/warden"
run_launcher "$work/prefix" "$data"
[ "$run_status" -eq 0 ] || fail "private group: status $run_status: $run_messages"
[ "$(stat -c %a "$data/warden")" = 700 ] && [ "$(stat -c %a "$data/warden/drive-c")" = 700 ] ||
    fail "private group: the launcher's folders were not made private"

# A link of the user's own in the drive is replaced by the program, not written through.
rm -rf "$secret"
printf 'root only' >"$secret"
data=$work/own-link/share
mkdir -p "$data/warden/dos" "$data/warden/drive-c"
ln -s "$secret" "$data/warden/dos/WDSET.EXE"
ln -s "$secret" "$data/warden/drive-c/WDSET.EXE"
run_launcher "$work/prefix" "$data"
[ "$run_status" -eq 0 ] || fail "own link: status $run_status: $run_messages"
printf 'root only' | cmp -s - "$secret" || fail "own link: written through"
[ ! -L "$data/warden/drive-c/WDSET.EXE" ] && cmp -s "$build/dos/WDSET.EXE" "$data/warden/drive-c/WDSET.EXE" ||
    fail "own link: WDSET.EXE was not put in its place"

[ "$failures" -eq 0 ] || exit 1
echo "wdset-dos folders checked"
