#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the fuzz targets (clang, AddressSanitizer and UndefinedBehaviorSanitizer) in build-fuzz
# and runs all of them at once for SECONDS each (default 60), from the seed corpus in
# fuzz/corpus/<target> and what earlier runs found. Prints per target the runs, the coverage
# (edges and features) and the findings; a finding's input is kept in
# build-fuzz/fuzz/findings/<target>/ and the run ends with status 1.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
scripts/setup.sh

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)"

out=build-fuzz/fuzz
targets=()
for seeds in fuzz/corpus/*/; do
    targets+=("$(basename "$seeds")")
done

declare -A pid
for target in "${targets[@]}"; do
    fuzz/run_target.sh "$seconds" build-fuzz/bin/"${target}"_fuzz "$target" \
        "fuzz/corpus/$target" "$out" >/dev/null &
    pid[$target]=$!
done

failed=0
printf '%-16s %12s %8s %10s %8s %9s\n' target runs edges features corpus findings
for target in "${targets[@]}"; do
    status=0
    wait "${pid[$target]}" || status=$?
    log="$out/logs/$target.log"
    progress=$(grep -E '^#[0-9]+.*cov: ' "$log" | tail -1 || true)
    # The final count; a run that stopped at a finding has only its last progress line.
    runs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$log" | grep -o '[0-9]*$' ||
        grep -o '^#[0-9]*' <<<"$progress" | tr -d '#' || true)
    edges=$(grep -o 'cov: [0-9]*' <<<"$progress" | grep -o '[0-9]*$' || true)
    features=$(grep -o 'ft: [0-9]*' <<<"$progress" | grep -o '[0-9]*$' || true)
    corpus=$(grep -o 'corp: [0-9]*' <<<"$progress" | grep -o '[0-9]*$' || true)
    findings=$(find "$out/findings/$target" -type f | wc -l)
    printf '%-16s %12s %8s %10s %8s %9s\n' "$target" "${runs:-?}" "${edges:-?}" \
        "${features:-?}" "${corpus:-?}" "$findings"
    if [ "$status" -ne 0 ] || [ "$findings" -ne 0 ]; then
        failed=1
        echo "  $target: status $status, see $log" >&2
    fi
done
exit "$failed"
