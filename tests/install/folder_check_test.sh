#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The launchers' folder check, warden-folder-check:
#   - status 0 for folders the user may rely on (a private one, a sticky one, one behind the
#     user's own link), and 1 with one line on standard error naming the refused folder and the
#     reason for a folder others may change, another user's link on the way, a missing folder or
#     a file, the first refused path of several;
#   - with --make a missing folder is made private whatever the umask, and nothing is made
#     below a refused one;
#   - status 2 and the usage for no path or an unknown option.
#
#   folder_check_test.sh BUILD_DIR
set -euo pipefail
build=$(realpath "${1:?usage: folder_check_test.sh BUILD_DIR}")
check=$build/bin/warden-folder-check
work=$(mktemp -d /tmp/warden-folders-XXXXXX)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$(realpath "$0")")/failures.sh"

chmod 0700 "$work"
mkdir -m 0700 "$work/private" "$work/private/inner"
mkdir -m 1777 "$work/sticky"
mkdir -m 0777 "$work/open" "$work/open/inner"
touch "$work/file"
ln -s "$work/private" "$work/own-link"
ln -s "$work/private" "$work/strange-link"
chown -h nobody "$work/strange-link"

# Each case: the status, the refused folder's line, and the arguments (|-separated).
cases=(
    "0||$work/private/inner"
    "0||$work/sticky"
    "0||$work/own-link/inner"
    "0||$work/private|$work/sticky"
    "1|$work/open, which other users may change (mode 777)|$work/open/inner"
    "1|$work/open, which other users may change (mode 777)|$work/private|$work/open"
    "1|$work/strange-link, |$work/strange-link/inner"
    "1|$work/missing, |$work/missing"
    "1|$work/file, which is not a folder|$work/file"
    "1|$work/open, which other users may change (mode 777)|--make|$work/open/made"
)
for case in "${cases[@]}"; do
    IFS='|' read -r status_wanted expected rest <<<"$case"
    IFS='|' read -r -a arguments <<<"$rest"
    message=$("$check" "${arguments[@]}" 2>&1) && status=0 || status=$?
    if [ "$status_wanted" -eq 0 ]; then
        [ "$status" -eq 0 ] && [ -z "$message" ] ||
            fail "${arguments[*]}: status $status, \"$message\""
    else
        [ "$status" -eq 1 ] && [ "$(printf '%s\n' "$message" | wc -l)" -eq 1 ] &&
            [[ $message == "warden-folder-check: $expected"* ]] ||
            fail "${arguments[*]}: status $status, \"$message\""
    fi
done
[ ! -e "$work/open/made" ] || fail "a folder was made below one others may change"

# A missing folder is made, and private, under a umask that would let others in.
message=$(umask 0 && "$check" --make "$work/private/new/deeper" 2>&1) && status=0 || status=$?
[ "$status" -eq 0 ] && [ "$(stat -c %a "$work/private/new")" = 700 ] &&
    [ "$(stat -c %a "$work/private/new/deeper")" = 700 ] ||
    fail "--make: status $status, \"$message\", modes" \
        "$(stat -c %a "$work/private/new"{,/deeper} 2>&1)"

for arguments in "" "--make" "--bogus $work/private" "--make --make $work/private"; do
    # shellcheck disable=SC2086 # the arguments are split on purpose
    message=$("$check" $arguments 2>&1) && status=0 || status=$?
    [ "$status" -eq 2 ] && [[ $message == "usage: warden-folder-check "* ]] ||
        fail "\"$arguments\": status $status, \"$message\""
done

[ "$failures" -eq 0 ] || exit 1
echo "folder check checked"
