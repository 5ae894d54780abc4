#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Measures the sensor link through a live wardsensor against bare loopback TCP in one run and
# prints the ratios. Usage: bench/core_bench.sh [BUILD_DIR] [benchmark options]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
shift || true

machine=$(mktemp -d)
export WARDEN_DOSVM=$machine/machine
cleanup() {
    "$build/bin/wardsensor" stop >/dev/null 2>&1 || true
    rm -rf "$machine"
}
trap cleanup EXIT

"$build/bin/wardsensor" start >/dev/null
"$build/bin/core_link_bench" --benchmark_repetitions=12 --benchmark_enable_random_interleaving=true \
    --benchmark_min_time=0.2 --benchmark_report_aggregates_only=true "$@"
