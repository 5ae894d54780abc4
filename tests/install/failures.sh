# SPDX-License-Identifier: MIT
# Sourced by the install and launcher tests: each check that fails says why and is counted, so
# that one run reports every failure; the test ends with `[ "$failures" -eq 0 ] || exit 1`.
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
