#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The install and the Debian package, checked as a user meets them:
#   - `cmake --install` into a fresh prefix gives exactly the listed files;
#   - the man pages render without warnings, the desktop entry validates, and the icon is the
#     program's own (the same pixels as IconScare.ico);
#   - the installed stand-ins and the DOSBox launcher tell their name and the project's version;
#   - the installed wdset, run by root and by an unprivileged user from the root-owned prefix,
#     keeps WARDEN.CFG in that user's ~/.config/warden/, made private, and writes nothing into
#     the prefix;
#   - `cpack -G DEB` makes a package with the same files under /usr, its dependencies declared,
#     built with Debian's hardening flags, and no lintian errors or warnings;
#   - installed with apt, the package's wdset writes nothing into /usr for root or another
#     user, its user units verify; the purge ends another user's running wardsensor of the
#     package (not one of the build tree) and leaves nothing of the package behind. The package step takes a lock
#     of the machine's, so that two test runs never install and purge it at once; it is left out
#     when warden is installed already (not this test's to remove).
#
#   install_test.sh BUILD_DIR SOURCE_DIR VERSION
set -euo pipefail
build=$(realpath "${1:?usage: install_test.sh BUILD_DIR SOURCE_DIR VERSION}")
source=$(realpath "${2:?usage: install_test.sh BUILD_DIR SOURCE_DIR VERSION}")
version=${3:?usage: install_test.sh BUILD_DIR SOURCE_DIR VERSION}
work=$(mktemp -d /tmp/warden-install-XXXXXX)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$(realpath "$0")")/failures.sh"

installed_files=(
    bin/orratsr bin/wardmon bin/wardsensor bin/wdset bin/wdset-dos
    lib/systemd/user/orratsr.service lib/systemd/user/wardsensor.service
    libexec/warden/warden-folder-check libexec/warden/x-display-check
    share/bash-completion/completions/orratsr share/bash-completion/completions/wardmon
    share/bash-completion/completions/wardsensor share/bash-completion/completions/wdset
    share/bash-completion/completions/wdset-dos
    share/applications/wardmon.desktop
    share/icons/hicolor/32x32/apps/wardmon.png
    share/man/man1/orratsr.1 share/man/man1/wardmon.1 share/man/man1/wardsensor.1
    share/man/man1/wdset-dos.1 share/man/man1/wdset.1
    share/warden/dos/WARDSENS.COM share/warden/dos/WDSET.EXE
    share/warden/windows/wardmon.exe share/warden/windows/wardmon_command.exe
)

# The install, exactly the list.
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
diff <(printf '%s\n' "${installed_files[@]}" | sort) \
    <(cd "$prefix" && find . -type f -o -type l | sed 's|^\./||' | sort) ||
    fail "the installed files differ from the list (< expected, > installed)"

for page in "$prefix"/share/man/man1/*.1; do
    warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
    warnings+=$(groff -ww -man -z "$page" 2>&1)
    [ -z "$warnings" ] || fail "$(basename "$page"): $warnings"
done
desktop-file-validate "$prefix/share/applications/wardmon.desktop" || fail "desktop entry"
[ "$(identify -format '%w %h' "$prefix/share/icons/hicolor/32x32/apps/wardmon.png")" = "32 32" ] ||
    fail "the icon is not 32 x 32"
[ "$(compare -metric AE "$prefix/share/icons/hicolor/32x32/apps/wardmon.png" \
    "$source/wardmon/IconScare.ico" null: 2>&1)" = 0 ] || fail "the icon differs from IconScare.ico"

for program in wardsensor orratsr wdset-dos; do
    status=0
    said=$(env -u DISPLAY "$prefix/bin/$program" --version) || status=$?
    [ "$status" -eq 0 ] && [ "$said" = "$program $version" ] ||
        fail "$program --version: status $status, \"$said\""
done

# Root and an unprivileged user run an installed wdset (PROGRAM) with a fresh home each; the
# prefix is root's and readable to all. Its interactive mode makes WARDEN.CFG at start-up, then
# ends for want of a keyboard; TERM names a terminal that can show it, whatever the caller's is. The file must be in the user's ~/.config/warden, private, and
# nowhere beside the program.
check_installed_wdset() { # PROGRAM
    local program=$1 user home machine config
    for user in root nobody; do
        home=$work/home-$user-$(basename "$(dirname "$(dirname "$program")")")
        machine=$home.machine
        mkdir -m 0700 "$home" "$machine"
        chown "$user" "$home" "$machine"
        (cd / && setpriv --reuid="$user" --regid="$(id -gn "$user")" --clear-groups \
            env -u WARDEN_CONFIG_DIR -u XDG_CONFIG_HOME HOME="$home" WARDEN_DOSVM="$machine" \
            TERM=xterm "$program" </dev/null >/dev/null 2>&1) || true
        config=$home/.config/warden/WARDEN.CFG
        if [ -f "$config" ]; then
            [ "$(stat -c '%s %U' "$config")" = "274 $user" ] ||
                fail "$program, $user: WARDEN.CFG: $(stat -c '%s %U' "$config")"
            [ "$(stat -c '%a' "$home/.config/warden")" = 700 ] ||
                fail "$program, $user: ~/.config/warden is not private"
            [ "$(od -An -tx1 -N2 "$config" | tr -d ' ')" = fffb ] ||
                fail "$program, $user: WARDEN.CFG is not the default"
        else
            fail "$program, $user: made no ~/.config/warden/WARDEN.CFG"
        fi
        [ ! -e "$(dirname "$program")/WARDEN.CFG" ] || fail "$program, $user: WARDEN.CFG beside it"
    done
}

if [ "$(id -u)" -eq 0 ]; then
    chmod 0755 "$work"
    check_installed_wdset "$prefix/bin/wdset"
else
    echo "not root: the runs of the installed wdset by root and another user are left out"
fi

# The Debian package.
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/package" >/dev/null
deb=$(echo "$work"/package/warden_*.deb)
[ -f "$deb" ] || fail "cpack made no package"
packaged=("${installed_files[@]/#/usr/}")
packaged=("${packaged[@]/%.1/.1.gz}" usr/share/doc/warden/copyright usr/share/doc/warden/changelog.gz)
diff <(printf '%s\n' "${packaged[@]}" | sort) \
    <(dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | sed 's|^\./||' | sort) ||
    fail "the packaged files differ from the list (< expected, > packaged)"
depends=$(dpkg-deb -f "$deb" Depends)
recommends=$(dpkg-deb -f "$deb" Recommends)
[[ $depends == *libtinfo6* && $depends == *libc6* ]] || fail "Depends: $depends"
[[ $recommends == *wine* && $recommends == *dosbox* ]] || fail "Recommends: $recommends"
command -v lintian >/dev/null || fail "lintian is not installed (scripts/setup.sh installs it)"
errors=$(lintian "$deb" 2>/dev/null | grep -E '^(E|W):' || true)
[ -z "$errors" ] || fail "lintian: $errors"
hardening=$(lintian -I "$deb" 2>/dev/null | grep 'hardening-' || true)
[ -z "$hardening" ] || fail "lintian: $hardening"

# The package installed with apt, run, and purged.
package_files() {
    dpkg-deb --fsys-tarfile "$deb" | tar -t | sed 's|^\./|/|; s|/$||' | grep -v '^$'
}
if [ "$(id -u)" -ne 0 ]; then
    echo "not root: the package is not installed"
elif ! exec 9>/run/lock/warden-package-test.lock || ! flock -w 300 9; then
    fail "the package test's lock could not be taken"
elif dpkg-query -W -f '${Status}' warden 2>/dev/null | grep -q installed; then
    echo "warden is installed already: the package is not installed and purged here"
else
    apt-get -o DPkg::Lock::Timeout=600 install -y --no-install-recommends "$deb" \
        >"$work/apt.log" 2>&1 || fail "apt install: $(tail -5 "$work/apt.log")"
    if [ -x /usr/bin/wdset ]; then
        check_installed_wdset /usr/bin/wdset
    else
        fail "apt installed no /usr/bin/wdset"
    fi
    # The package's user units name its own programs and pages.
    mkdir -m 0700 "$work/runtime"
    said=$(XDG_RUNTIME_DIR=$work/runtime systemd-analyze --user verify \
        /usr/lib/systemd/user/wardsensor.service /usr/lib/systemd/user/orratsr.service 2>&1) &&
        [ -z "$said" ] || fail "the package's user units: $said"
    # Sensors another user runs, in the foreground as its user service runs them: the removal
    # ends the package's one, cleanly, and leaves another copy alone.
    as_nobody() { # MACHINE PROGRAM ARGUMENTS...
        local machine=$1
        shift
        setpriv --reuid=nobody --regid="$(id -gn nobody)" --clear-groups \
            env WARDEN_DOSVM="$machine" "$@" </dev/null >/dev/null 2>&1
    }
    start_sensor() { # MACHINE PROGRAM
        mkdir -m 0700 "$1"
        chown nobody "$1"
        setpriv --reuid=nobody --regid="$(id -gn nobody)" --clear-groups \
            env WARDEN_DOSVM="$1" "$2" start --foreground </dev/null >/dev/null 2>&1 &
        sensor=$! # the sensor itself, setpriv and env being replaced by it
        for _ in $(seq 50); do
            as_nobody "$1" "$2" status && break
            sleep 0.1
        done
    }
    start_sensor "$work/package-sensor.machine" /usr/bin/wardsensor
    package_sensor=$sensor
    # The build tree may lie in a folder only its owner may enter (a clone in a private temporary
    # folder): another program than the package's is a copy of the build's in the test's folder.
    install -m 0755 "$build/bin/wardsensor" "$work/wardsensor"
    start_sensor "$work/build-sensor.machine" "$work/wardsensor"
    build_sensor=$sensor
    for pid in "$package_sensor" "$build_sensor"; do
        kill -0 "$pid" 2>/dev/null || fail "a wardsensor of the test did not start"
    done
    apt-get -o DPkg::Lock::Timeout=600 purge -y warden >>"$work/apt.log" 2>&1 ||
        fail "apt purge: $(tail -5 "$work/apt.log")"
    if kill -0 "$package_sensor" 2>/dev/null; then
        fail "a running wardsensor outlived the purge of its package"
        kill -KILL "$package_sensor" 2>/dev/null || true
    fi
    status=0
    wait "$package_sensor" || status=$?
    [ "$status" -eq 0 ] || fail "the purge ended the running wardsensor with status $status"
    kill -0 "$build_sensor" 2>/dev/null || fail "the purge ended a wardsensor that is not the package's"
    kill -TERM "$build_sensor" 2>/dev/null || true
    wait "$build_sensor" || true
    left=$(package_files | while read -r path; do
        # Folders the system holds for others stay; the package's own must go.
        if [ -e "$path" ] && ! { [ -d "$path" ] && dpkg -S "$path" >/dev/null 2>&1; }; then
            echo "$path"
        fi
    done)
    [ -z "$left" ] || fail "left after the purge: $left"
    if [ -e /usr/bin/WARDEN.CFG ]; then
        fail "left after the purge: /usr/bin/WARDEN.CFG"
        rm -f /usr/bin/WARDEN.CFG # not the machine's to keep
    fi
fi
exec 9>&-

[ "$failures" -eq 0 ] || exit 1
echo "install and package checked"
