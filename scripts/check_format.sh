#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks that every C and C++ file of the project (as git knows them) is formatted as
# .clang-format says; prints each difference and ends with status 1 when one is not.
set -euo pipefail
cd "$(dirname "$0")/.."
git ls-files -z -- '*.cpp' '*.h' 'wdset/dos/include/*' | xargs -0 clang-format --dry-run -Werror
