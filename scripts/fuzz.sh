#!/usr/bin/env bash
# Builds the fuzz targets (clang, AddressSanitizer and UndefinedBehaviorSanitizer) in build-fuzz
# and runs all of them at once for SECONDS each (default 60), from the seed corpus in
# fuzz/corpus/<target> and what earlier runs found. Prints per target the runs, the coverage
# (edges and features) and the findings; a finding's input is kept in
# build-fuzz/fuzz/findings/<target>/ and the run ends with status 1.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
scripts/setup.sh

cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
    -DCMAKE_CXX_COMPILER=clang++ -DWARDEN_FUZZ=ON -DWARDEN_CROSS=OFF >/dev/null
cmake --build build-fuzz -j 6

out=build-fuzz/fuzz
targets=()
for seeds in fuzz/corpus/*/; do
    targets+=("$(basename "$seeds")")
done

declare -A pid
for target in "${targets[@]}"; do
    rm -rf "$out/findings/$target" # the findings are this run's
    mkdir -p "$out/found/$target" "$out/findings/$target" "$out/logs"
    build-fuzz/bin/"${target}"_fuzz -max_total_time="$seconds" -max_len=1024 -timeout=10 \
        -print_final_stats=1 -artifact_prefix="$out/findings/$target/" \
        "$out/found/$target" "fuzz/corpus/$target" >"$out/logs/$target.log" 2>&1 &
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
