#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the current commit twice, from two copies of it in two different folders, one after the
# other, under a different umask, time zone and locale, and compares what the two builds made
# byte for byte: a table of the artefacts with their SHA-256, and for each one that differs what
# diffoscope says about it (when it is installed). Exits 1 when anything differs.
#
#   scripts/check_reproducible.sh            the DOS and Windows programs (WDSET.EXE,
#                                            WARDSENS.COM, wardmon.exe, wardmon_command.exe)
#   scripts/check_reproducible.sh --full     everything, then the Debian package, and each
#                                            file inside it
# Options: --jobs N (default: every core), --keep (leave both builds in place).
set -euo pipefail
cd "$(dirname "$0")/.."

# usage STATUS: the header above, on standard error when STATUS reports a mistake.
usage() {
    if (($1)); then
        sed -n '3,12s/^# \{0,1\}//p' "$0" >&2
    else
        sed -n '3,12s/^# \{0,1\}//p' "$0"
    fi
    exit "$1"
}

full=0
keep=0
jobs=$(nproc)
while (($#)); do
    case "$1" in
    --full) full=1 ;;
    --keep) keep=1 ;;
    --jobs)
        (($# >= 2)) || usage 2
        jobs=$2
        shift
        ;;
    --help | -h) usage 0 ;;
    *) usage 2 ;;
    esac
    shift
done

commit=$(git rev-parse HEAD)
echo "Checking commit $commit (committed $(git log -1 --format=%cI "$commit"))."
if [ -n "$(git status --porcelain --untracked-files=no)" ]; then
    echo "Note: the tree has changes that are not committed; they are not part of the check."
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/warden-reproducible.XXXXXX")
status=1
cleanup() {
    if ((keep == 0 && status == 0)); then
        rm -rf "$work"
    else
        echo "The builds are kept in $work."
    fi
}
trap cleanup EXIT

cheap_targets=(wdset_dos wardsens_dos windows_programs)
cheap_artefacts=(dos/WDSET.EXE dos/WARDSENS.COM win/wardmon.exe win/wardmon_command.exe)

# build FOLDER UMASK TZ LOCALE: a fresh copy of the commit in FOLDER/src, built there as the
# plain preset builds it; its artefacts are gathered in FOLDER/out under the table's names.
build() {
    local folder=$1 log=$1/build.log
    mkdir -p "$folder/src" "$folder/out"
    git archive --format=tar "$commit" | tar -x -C "$folder/src"
    echo "Building in $folder/src (umask $2, TZ=$3, LC_ALL=$4) ..."
    local start=$SECONDS
    if ! (
        cd "$folder/src"
        umask "$2"
        export TZ=$3 LC_ALL=$4
        # The build finds the commit's time by itself; a builder's own value would hide that.
        unset SOURCE_DATE_EPOCH
        cmake --preset plain
        if ((full)); then
            cmake --build --preset plain -j "$jobs"
            cpack --preset deb
        else
            cmake --build --preset plain -j "$jobs" --target "${cheap_targets[@]}"
        fi
    ) >"$log" 2>&1; then
        tail -n 30 "$log"
        echo "The build in $folder failed (its log: $log)."
        exit 1
    fi
    echo "  built in $((SECONDS - start)) s"

    local artefact
    for artefact in "${cheap_artefacts[@]}"; do
        cp "$folder/src/build/$artefact" "$folder/out/$(basename "$artefact")"
    done
    if ((full)); then
        local package
        package=$(cd "$folder/src/build" && ls warden_*.deb)
        cp "$folder/src/build/$package" "$folder/out/$package"
        dpkg-deb -x "$folder/out/$package" "$folder/out/package"
    fi
}

first=$work/first
second=$work/second-build/in-a-longer-folder
build "$first" 022 UTC C.UTF-8
# Builds within one second of each other would hide a date written into an artefact.
sleep 1
build "$second" 002 Pacific/Kiritimati C

mapfile -t artefacts < <(cd "$first/out" && find . -type f -printf '%P\n' | LC_ALL=C sort)
differing=()
printf '\n%-10s %-64s  %s\n' result "sha256" artefact
for artefact in "${artefacts[@]}"; do
    one=$(sha256sum "$first/out/$artefact" | cut -d' ' -f1)
    two=missing
    if [ -f "$second/out/$artefact" ]; then
        two=$(sha256sum "$second/out/$artefact" | cut -d' ' -f1)
    fi
    if [ "$one" = "$two" ]; then
        printf '%-10s %s  %s\n' same "$one" "$artefact"
    else
        printf '%-10s %s  %s (first build)\n' DIFFERENT "$one" "$artefact"
        printf '%-10s %s  %s (second build)\n' "" "$two" "$artefact"
        differing+=("$artefact")
    fi
done
# A file that only the second build made is a difference too.
while IFS= read -r artefact; do
    if [ ! -f "$first/out/$artefact" ]; then
        printf '%-10s %-64s  %s (second build only)\n' DIFFERENT "" "$artefact"
        differing+=("$artefact")
    fi
done < <(cd "$second/out" && find . -type f -printf '%P\n' | LC_ALL=C sort)

if ((${#differing[@]} == 0)); then
    echo
    echo "The two builds are identical: ${#artefacts[@]} artefacts, byte for byte."
    status=0
    exit 0
fi

echo
echo "${#differing[@]} artefacts differ between the two builds."
if ! command -v diffoscope >/dev/null; then
    echo "Install diffoscope (Debian: apt-get install diffoscope-minimal) to see why."
    exit 1
fi
for artefact in "${differing[@]}"; do
    if [ ! -f "$first/out/$artefact" ] || [ ! -f "$second/out/$artefact" ]; then
        continue
    fi
    report=$work/diffoscope-${artefact//\//_}.txt
    diffoscope --text "$report" "$first/out/$artefact" "$second/out/$artefact" >/dev/null 2>&1 || true
    echo
    echo "diffoscope on $artefact (whole report: $report):"
    head -n 60 "$report"
done
exit 1
