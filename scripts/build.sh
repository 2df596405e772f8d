#!/usr/bin/env bash
# Configures and builds Velmira into build/ (or $1), Release-like by default.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
type=${2:-RelWithDebInfo}
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE="$type" ${VELMIRA_CMAKE_FLAGS:-} >/dev/null
cmake --build "$build" -j "$(nproc)"
