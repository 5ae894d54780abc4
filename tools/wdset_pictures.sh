#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Makes the pictures of WDSET's screens for the README from the real program: each screen is
# typed into wdset in a pseudo-terminal by wdset_snapshot, kept as a screen file and rendered to
# PNG by screen_picture.py.
#
#   tools/wdset_pictures.sh [BUILD_DIR [OUTPUT_DIR]]
#
# BUILD_DIR (default build) is a configured build of the project; wdset and wdset_snapshot are
# built there first. OUTPUT_DIR defaults to docs/screenshots. The screen files are made in a
# temporary folder and removed at the end; KEEP_SCREENS=1 copies them to OUTPUT_DIR as well.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
output=${2:-docs/screenshots}
cmake --build "$build" --target wdset wdset_snapshot -j 4 >/dev/null
mkdir -p "$output"
work=$(mktemp -d "${TMPDIR:-/tmp}/wdset-pictures-XXXXXX")
trap 'rm -rf "$work"' EXIT

# picture NAME KEY...: the screen after the keys, as OUTPUT_DIR/wdset-NAME.png.
picture() {
    local name=$1
    shift
    local screen="$work/wdset-$name.screen" cursor
    cursor=$(timeout 60 "$build/bin/wdset_snapshot" "$build/bin/wdset" "$screen" "$@")
    python3 tools/screen_picture.py "$screen" "$output/wdset-$name.png" --cursor "$cursor"
    if [ "${KEEP_SCREENS:-0}" = 1 ]; then
        cp "$screen" "$output/"
    fi
    echo "$output/wdset-$name.png"
}

picture main
picture sensitivity enter
picture message right right enter
picture exceptions right right right enter down type:game.exe enter type:tools.com
picture leave esc
