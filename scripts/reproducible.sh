#!/usr/bin/env bash
# Builds the Debian package twice, from two clones of the committed HEAD in two different
# folders one after the other, and compares the .deb files byte for byte (exit 1 if they differ).
# Usage: scripts/reproducible.sh [work folder]   (default: a new temporary folder, removed after)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [ $# -ge 1 ]; then
  work=$(realpath -m "$1")
  mkdir -p "$work"
else
  work=$(mktemp -d "${TMPDIR:-/tmp}/velmira-reproducible.XXXXXX")
  trap 'rm -rf "$work"' EXIT
fi
for tool in git dpkg-buildpackage dh sha256sum; do
  command -v "$tool" >/dev/null || { echo "reproducible.sh: $tool is missing; run scripts/install-deps.sh" >&2; exit 1; }
done

# The same commit in different folders, at different depths; the second build starts after the
# first has ended.
commit=$(git -C "$root" rev-parse HEAD)
folders=("$work/first/velmira" "$work/second/elsewhere/velmira-source")
for folder in "${folders[@]}"; do
  rm -rf "$(dirname "$folder")"
  mkdir -p "$(dirname "$folder")"
  git clone -q --no-checkout "$root" "$folder"
  git -C "$folder" checkout -q "$commit"
  echo "Building in $folder ($(date -u +%T))"
  if ! (cd "$folder" && DEB_BUILD_OPTIONS=nocheck dpkg-buildpackage -us -uc -b -j"$(nproc)") \
      >"$folder.log" 2>&1; then
    tail -n 40 "$folder.log" >&2
    echo "reproducible.sh: the build in $folder failed; log: $folder.log" >&2
    exit 1
  fi
done

status=0
for first in "$(dirname "${folders[0]}")"/*.deb; do
  second="$(dirname "${folders[1]}")/$(basename "$first")"
  sums=$(sha256sum "$first" "$second" | cut -d' ' -f1 | uniq)
  if [ -f "$second" ] && [ "$(echo "$sums" | wc -l)" -eq 1 ]; then
    echo "same: $(basename "$first") $sums"
  else
    echo "DIFFERENT: $(basename "$first")" >&2
    command -v diffoscope >/dev/null && diffoscope "$first" "$second" >&2 || true
    status=1
  fi
done
exit $status
