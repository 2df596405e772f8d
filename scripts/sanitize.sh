#!/usr/bin/env bash
# Builds the whole suite with AddressSanitizer + UndefinedBehaviorSanitizer and runs it, leaks checked.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-asan}
"$root/scripts/install-deps.sh"
# One unity file for every eight sources: the unoptimised build spends its time in Qt's headers,
# which it then reads once for eight files.
VELMIRA_CMAKE_FLAGS="-DVELMIRA_SANITIZE=ON -DCMAKE_UNITY_BUILD=ON ${VELMIRA_CMAKE_FLAGS:-}" "$root/scripts/build.sh" "$build" Debug
cd "$build"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$root/scripts/lsan.supp
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$(nproc)" -LE e2e
