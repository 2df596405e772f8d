#!/usr/bin/env bash
# Configures and builds Velmira into build/ (or $1). The configure and build output is kept in the
# build folder (configure.log, build.log) and shown on a failure.
# Usage: build.sh [build folder] [build type] [target...]   (default: every target)
# Without a build type the compiler gets the Debian package's flags (dpkg-buildflags with the
# hardening that debian/rules asks for), through a ccache in the build folder: the package
# test's build of the same sources then takes its objects from that cache instead of compiling
# them a second time.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
type=${2:-}
shift $(($# > 2 ? 2 : $#))
mkdir -p "$build"
build=$(cd "$build" && pwd)

options=()
configured=no
[ -f "$build/CMakeCache.txt" ] && configured=yes
if [ -z "$type" ] && [ $configured = no ] && command -v dpkg-buildflags >/dev/null; then
  # What dh_auto_configure hands to CMake: no build type, CPPFLAGS after CXXFLAGS. The flags map
  # the package build's folder to ".": the one the package test builds in (build/deb/velmira),
  # so that its compile commands are these, byte for byte, and come from this build's cache.
  hardening=$(sed -n 's/^export DEB_BUILD_MAINT_OPTIONS *= *//p' "$root/debian/rules")
  flags() { (cd "$root" && DEB_BUILD_PATH=$build/deb/velmira DEB_BUILD_MAINT_OPTIONS=$hardening dpkg-buildflags --get "$1"); }
  export CXXFLAGS="$(flags CXXFLAGS) $(flags CPPFLAGS)" LDFLAGS="$(flags LDFLAGS)"
  type=None
fi
# A configured folder keeps its build type unless one is given.
[ $configured = no ] && type=${type:-RelWithDebInfo}
if [ $configured = no ] && command -v ccache >/dev/null; then
  # Paths under the source's root count as relative ones, and the compiler's folder does not
  # count: the package's copy of the source, elsewhere under the build folder, hits too.
  mkdir -p "$build/ccache"
  printf 'base_dir = %s\nhash_dir = false\nmax_size = 2G\n' "$root" >"$build/ccache/ccache.conf"
  # The locale's variables are part of ccache's hash, set or not, even empty (as make sets them
  # under debhelper): the compiler runs without them here and in the package's build alike.
  options+=("-DCMAKE_CXX_COMPILER_LAUNCHER=env;-u;LANG;-u;LC_ALL;-u;LC_CTYPE;-u;LC_MESSAGES;CCACHE_DIR=$build/ccache;ccache")
fi
# Ninja: a rebuild after a one-file change spends a second where make spends four (the fault
# run rebuilds after each fault). A folder configured by make stays with make.
[ $configured = no ] && command -v ninja >/dev/null && options+=(-G Ninja)
if ! cmake -S "$root" -B "$build" ${type:+-DCMAKE_BUILD_TYPE="$type"} "${options[@]}" ${VELMIRA_CMAKE_FLAGS:-} \
    >"$build/configure.log" 2>&1; then
  cat "$build/configure.log" >&2
  echo "configure failed; log: $build/configure.log" >&2
  exit 1
fi
targets=()
(($#)) && targets=(--target "$@")
if ! cmake --build "$build" -j "$(nproc)" "${targets[@]}" 2>&1 | tee "$build/build.log"; then
  echo "build failed; log: $build/build.log" >&2
  exit 1
fi
