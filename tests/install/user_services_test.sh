#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The systemd user units of the stand-ins, installed into a fresh prefix and checked without a
# running systemd:
#   - `systemd-analyze --user verify` finds nothing wrong with them (the programs they name
#     exist, their manual pages are found);
#   - each unit's ExecStart, run as the user's systemd runs it (a clean environment with the
#     user's runtime folder, no terminal), stays in the foreground as the resident itself;
#   - a second start while it runs is refused with status 1, and the first goes on serving;
#   - SIGTERM, systemd's stop, ends it with status 0 (a clean stop, never restarted), and no
#     resident of its name is left in the machine.
#
#   user_services_test.sh BUILD_DIR
set -euo pipefail
build=$(realpath "${1:?usage: user_services_test.sh BUILD_DIR}")
work=$(mktemp -d /tmp/warden-services-XXXXXX)
prefix=$work/prefix
runtime=$work/runtime
# What the user's systemd gives a service: its home, its runtime folder, a plain PATH, and
# (given by each caller) standard input from /dev/null; the machine is the one in the runtime
# folder.
as_service=(env -i HOME="$work" XDG_RUNTIME_DIR="$runtime" PATH=/usr/bin:/bin)
started=()
cleanup() {
    local pid stand_in
    for pid in "${started[@]}"; do kill -KILL "$pid" 2>/dev/null || true; done
    # A copy that went into the background (a unit that is not in the foreground) is stopped too.
    for stand_in in wardsensor orratsr; do
        [ ! -x "$prefix/bin/$stand_in" ] ||
            "${as_service[@]}" "$prefix/bin/$stand_in" stop </dev/null >/dev/null 2>&1 || true
    done
    rm -rf "$work"
}
trap cleanup EXIT
source "$(dirname "$(realpath "$0")")/failures.sh"

cmake --install "$build" --prefix "$prefix" >/dev/null
units=$prefix/lib/systemd/user
mkdir -m 0700 "$runtime"

said=$(MANPATH=$prefix/share/man XDG_RUNTIME_DIR=$runtime \
    systemd-analyze --user verify "$units/wardsensor.service" "$units/orratsr.service" 2>&1) ||
    fail "systemd-analyze verify: $said"
[ -z "$said" ] || fail "systemd-analyze verify: $said"

# Polls the resident's status command until it answers; false after five seconds.
answers() { # STAND_IN
    for _ in $(seq 50); do
        "${as_service[@]}" "$prefix/bin/$1" status </dev/null >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    return 1
}

for stand_in in wardsensor orratsr; do
    unit=$units/$stand_in.service
    exec_start=$(sed -n 's/^ExecStart=//p' "$unit")
    read -ra command <<<"$exec_start"
    [ "${command[0]}" = "$prefix/bin/$stand_in" ] || fail "$stand_in: ExecStart names ${command[0]}"

    "${as_service[@]}" "${command[@]}" </dev/null >"$work/$stand_in.out" 2>&1 &
    main=$!
    started+=("$main")
    answers "$stand_in" || fail "$stand_in: the service's resident does not answer"
    kill -0 "$main" 2>/dev/null ||
        fail "$stand_in: ExecStart did not stay in the foreground: $(cat "$work/$stand_in.out")"

    status=0
    second=$("${as_service[@]}" "${command[@]}" </dev/null 2>&1) || status=$?
    [ "$status" -eq 1 ] && [[ $second == *"already installed"* ]] ||
        fail "$stand_in: a second start while one runs: status $status, \"$second\""
    kill -0 "$main" 2>/dev/null && answers "$stand_in" ||
        fail "$stand_in: the first copy did not survive a second start"

    kill -TERM "$main"
    status=0
    wait "$main" || status=$?
    [ "$status" -eq 0 ] || fail "$stand_in: ended by SIGTERM with status $status"
    ! "${as_service[@]}" "$prefix/bin/$stand_in" status </dev/null >/dev/null 2>&1 ||
        fail "$stand_in: still installed after SIGTERM"
done

[ "$failures" -eq 0 ] || exit 1
echo "user services checked"
