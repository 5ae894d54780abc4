#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# run_target.sh SECONDS PROGRAM NAME SEEDS OUT: fuzzes with PROGRAM for SECONDS from the seeds and
# what earlier runs found (OUT/found/NAME, which grows), keeps the input of a finding in
# OUT/findings/NAME/ (this run's only) and the fuzzer's output in OUT/logs/NAME.log. Ends with
# status 1, printing the log, when the fuzzer failed or found anything. The fuzz targets' tests
# and scripts/fuzz.sh both run each target through this script.
#
# The target's own settings come from beside PROGRAM, as OSS-Fuzz keeps them: PROGRAM.options,
# whose [libfuzzer] section's "key = value" lines become -key=value (max_len and the like), and
# the dictionary PROGRAM.dict.
set -euo pipefail
seconds=$1 program=$2 name=$3 seeds=$4 out=$5

settings=()
if [ -f "$program.options" ]; then
    section=
    while IFS= read -r line || [ -n "$line" ]; do
        line=${line%%#*}
        if [[ $line =~ ^[[:space:]]*\[([^]]*)\][[:space:]]*$ ]]; then
            section=${BASH_REMATCH[1]}
        elif [ "$section" = libfuzzer ] &&
            [[ $line =~ ^[[:space:]]*([A-Za-z_]+)[[:space:]]*=[[:space:]]*([^[:space:]]+)[[:space:]]*$ ]]; then
            settings+=("-${BASH_REMATCH[1]}=${BASH_REMATCH[2]}")
        fi
    done <"$program.options"
fi
if [ -f "$program.dict" ]; then
    settings+=("-dict=$program.dict")
fi

log=$out/logs/$name.log
rm -rf "$out/findings/$name"
mkdir -p "$out/found/$name" "$out/findings/$name" "$out/logs"
status=0
# The target's settings come after the runner's own, so that they win over its time-out.
"$program" -timeout=10 "${settings[@]}" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$out/findings/$name/" "$out/found/$name" "$seeds" >"$log" 2>&1 || status=$?
if [ "$status" -ne 0 ] || [ -n "$(ls -A "$out/findings/$name")" ]; then
    cat "$log"
    exit 1
fi
