# SPDX-License-Identifier: MIT
# shellcheck shell=bash
# The folder rule of the launchers, as the Linux programs' path walker applies it. The build puts
# this text into each launcher in place of its placeholder, so that an installed launcher stands
# alone. It calls `refuse MESSAGE`, which the launcher defines, for a folder it will not use.
user=$(id -u)
# A group no account but the user's is in: the group file lists nobody else in it, and it is no
# other account's primary group (a user-private group, where the umask is 002).
private_group() { # GID
    local entry name
    entry=$(getent group "$1") || return 1
    for name in $(echo "${entry##*:}" | tr , ' '); do
        [ "$(id -u "$name" 2>/dev/null)" = "$user" ] || return 1
    done
    ! getent passwd | awk -F: -v group="$1" -v user="$user" \
        '$4 == group && $3 != user { found = 1 } END { exit !found }'
}

# Others may not rename or replace the entries of a folder only its owner may write (or its
# owner and the user's private group), nor those of a sticky one.
others_cannot_replace() { # FOLDER
    local mode
    mode=$(stat -c %a "$1")
    (((8#$mode & 8#022) == 0 || (8#$mode & 8#1000) != 0)) && return 0
    (((8#$mode & 8#002) == 0)) && private_group "$(stat -c %g "$1")"
}

# A folder on the way to the drive: root's or the user's, and one no other user may change.
check_folder() { # FOLDER
    [ -d "$1" ] || refuse "$1 is no folder"
    [[ "$(stat -c %u "$1")" =~ ^($user|0)$ ]] || refuse "$1 belongs to another user; not used"
    others_cannot_replace "$1" || refuse "others may change $1 (mode $(stat -c %a "$1")); not used"
}

# Walks a path one folder at a time from /, as the Linux programs do: every folder on the way
# must pass check_folder, and a link is followed only when root or the user made it, its target
# walked by the same rule, at most 40 links for the whole path. So the data home may be a link
# or a folder of root's (a shared one, sticky), but no folder above it that another user could
# rename or replace.
links_followed=0
walk_path() { # ABSOLUTE_PATH
    local folder=/ part next target parts
    check_folder /
    IFS=/ read -r -a parts <<<"$1"
    for part in "${parts[@]}"; do
        case $part in
        '' | .) continue ;;
        ..)
            folder=$(dirname "$folder")
            continue
            ;;
        esac
        next=${folder%/}/$part
        if [ -L "$next" ]; then
            [[ "$(stat -c %u "$next")" =~ ^($user|0)$ ]] ||
                refuse "$next is another user's link; not used"
            links_followed=$((links_followed + 1))
            [ "$links_followed" -le 40 ] || refuse "$1 has too many links on the way; not used"
            target=$(readlink "$next")
            [[ $target == /* ]] || target=${folder%/}/$target
            walk_path "$target"
            next=$(realpath "$next")
        else
            check_folder "$next"
        fi
        folder=$next
    done
}
check_path() { # ABSOLUTE_PATH
    links_followed=0
    walk_path "$1"
}
