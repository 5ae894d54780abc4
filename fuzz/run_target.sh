#!/usr/bin/env bash
# run_target.sh SECONDS PROGRAM NAME SEEDS OUT: fuzzes with PROGRAM for SECONDS from the seeds and
# what earlier runs found (OUT/found/NAME, which grows), keeps the input of a finding in
# OUT/findings/NAME/ (this run's only) and the fuzzer's output in OUT/logs/NAME.log. Ends with
# status 1, printing the log, when the fuzzer failed or found anything. The fuzz targets' tests
# and scripts/fuzz.sh both run each target through this script.
set -euo pipefail
seconds=$1 program=$2 name=$3 seeds=$4 out=$5

log=$out/logs/$name.log
rm -rf "$out/findings/$name"
mkdir -p "$out/found/$name" "$out/findings/$name" "$out/logs"
status=0
"$program" -max_total_time="$seconds" -max_len=1024 -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$out/findings/$name/" "$out/found/$name" "$seeds" >"$log" 2>&1 || status=$?
if [ "$status" -ne 0 ] || [ -n "$(ls -A "$out/findings/$name")" ]; then
    cat "$log"
    exit 1
fi
