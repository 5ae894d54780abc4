#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds WDSET and the WARDEN Sensor stand-in, starts the stand-in when no sensor is installed
# (and says so), then opens WDSET's interactive mode in this terminal. Arguments go to WDSET,
# so `scripts/run.sh /1+` runs the command-line mode instead.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

cmake --preset plain
cmake --build --preset plain -j "$(nproc)" --target wdset wardsensor

# WDSET keeps WARDEN.CFG beside the program (the build tree is writable) unless
# WARDEN_CONFIG_DIR names another folder; a new sensor starts from its switch word.
config=${WARDEN_CONFIG_DIR:-build/bin}/WARDEN.CFG
if ! build/bin/wardsensor status >/dev/null 2>&1; then
    echo "No WARDEN Sensor is installed: starting the stand-in (stop it with build/bin/wardsensor stop)."
    # A file too short to hold a switch word (WDSET rebuilds it) starts the default word.
    if ! { [ -f "$config" ] && build/bin/wardsensor start --config "$config"; }; then
        build/bin/wardsensor start
    fi
fi
exec build/bin/wdset "$@"
