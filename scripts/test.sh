#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds everything and passes every test: the formatting that .clang-format sets over every C and
# C++ file of the project, two builds of the DOS and Windows programs from two copies of the
# commit, which must give the same bytes (scripts/check_reproducible.sh), the plain build with
# the Windows and DOS suites, then the host code again under AddressSanitizer and
# UndefinedBehaviorSanitizer, then every fuzz target for about 10 seconds from its seed corpus
# (clang, under the same sanitizers). The builds are the presets of CMakePresets.json.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

scripts/check_format.sh
scripts/check_reproducible.sh

jobs=$(nproc)
for preset in plain sanitize fuzz; do
    cmake --preset "$preset"
    cmake --build --preset "$preset" -j "$jobs"
    ctest --preset "$preset" -j "$jobs"
done
