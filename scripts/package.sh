#!/usr/bin/env bash
# Builds the Debian package of Velmira (CPack) in build-deb/ (or $1) and prints the file's path.
# Only the program and what it installs are built there, with Debian's compiler flags.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build-deb}")
for tool in cmake cpack dpkg-buildflags dpkg-shlibdeps file; do
  command -v "$tool" >/dev/null || { echo "package.sh: $tool is missing; run scripts/install-deps.sh" >&2; exit 1; }
done

# From the source root, so that dpkg-buildflags maps it out of the debugging data.
cd "$root"
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=None -DCMAKE_INSTALL_PREFIX=/usr -DVELMIRA_DEBIAN=ON \
  -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON "-DCMAKE_CXX_FLAGS=$cxxflags" "-DCMAKE_EXE_LINKER_FLAGS=$ldflags" \
  ${VELMIRA_CMAKE_FLAGS:-} >/dev/null
cmake --build "$build" -j "$(nproc)" --target velmira_install_files

rm -f "$build"/velmira_*.deb
log=$build/cpack.log
if ! (cd "$build" && cpack -G DEB) >"$log" 2>&1; then
  cat "$log" >&2
  exit 1
fi
packages=("$build"/velmira_*.deb)
[ -f "${packages[0]}" ] || { cat "$log" >&2; echo "package.sh: cpack made no package" >&2; exit 1; }
echo "${packages[0]}"
