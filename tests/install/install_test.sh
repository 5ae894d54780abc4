#!/usr/bin/env bash
# The install and the Debian package, checked as a user meets them:
#   - `cmake --install` into a fresh prefix gives exactly the listed files;
#   - the man pages render without warnings, the desktop entry validates, and the icon is the
#     program's own (the same pixels as IconScare.ico);
#   - the installed wdset, run by an unprivileged user from the root-owned prefix, keeps
#     WARDEN.CFG in ~/.config/warden/, made private, and writes nothing into the prefix;
#   - `cpack -G DEB` makes a package with the same files under /usr, its dependencies declared,
#     and no lintian errors.
#
#   install_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$(realpath "${1:?usage: install_test.sh BUILD_DIR SOURCE_DIR}")
source=$(realpath "${2:?usage: install_test.sh BUILD_DIR SOURCE_DIR}")
work=$(mktemp -d /tmp/warden-install-XXXXXX)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

installed_files=(
    bin/orratsr bin/wardmon bin/wardsensor bin/wdset bin/wdset-dos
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

# An unprivileged user runs the installed wdset: the prefix is root's and readable to all. Its
# interactive mode makes WARDEN.CFG at start-up, then ends for want of a keyboard.
if [ "$(id -u)" -eq 0 ]; then
    home=$work/home
    machine=$work/machine
    mkdir -m 0700 "$home" "$machine"
    chown nobody "$home" "$machine"
    chmod 0755 "$work"
    (cd / && setpriv --reuid=nobody --regid="$(id -gn nobody)" --clear-groups \
        env -u WARDEN_CONFIG_DIR -u XDG_CONFIG_HOME HOME="$home" WARDEN_DOSVM="$machine" \
        "$prefix/bin/wdset" </dev/null >/dev/null 2>&1) || true
    config=$home/.config/warden/WARDEN.CFG
    if [ -f "$config" ]; then
        [ "$(stat -c '%s %U' "$config")" = "274 nobody" ] || fail "WARDEN.CFG: $(stat -c '%s %U' "$config")"
        [ "$(stat -c '%a' "$home/.config/warden")" = 700 ] || fail "~/.config/warden is not private"
        [ "$(od -An -tx1 -N2 "$config" | tr -d ' ')" = fffb ] || fail "WARDEN.CFG is not the default"
    else
        fail "the installed wdset made no ~/.config/warden/WARDEN.CFG"
    fi
    [ ! -e "$prefix/bin/WARDEN.CFG" ] || fail "WARDEN.CFG was made in the prefix"
else
    echo "not root: the unprivileged run of the installed wdset is left out"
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
errors=$(lintian "$deb" 2>/dev/null | grep '^E:' || true)
[ -z "$errors" ] || fail "lintian: $errors"

[ "$failures" -eq 0 ] || exit 1
echo "install and package checked"
