#!/usr/bin/env bash
# Configures and builds Velmira into build/ (or $1), Release-like by default. The configure and
# build output is kept in the build folder (configure.log, build.log) and shown on a failure.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
type=${2:-RelWithDebInfo}
mkdir -p "$build"
if ! cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE="$type" ${VELMIRA_CMAKE_FLAGS:-} >"$build/configure.log" 2>&1; then
  cat "$build/configure.log" >&2
  echo "configure failed; log: $build/configure.log" >&2
  exit 1
fi
if ! cmake --build "$build" -j "$(nproc)" 2>&1 | tee "$build/build.log"; then
  echo "build failed; log: $build/build.log" >&2
  exit 1
fi
