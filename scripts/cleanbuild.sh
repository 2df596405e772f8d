#!/usr/bin/env bash
# Builds the Debian package with its tests as Debian's builders do: a fresh bookworm chroot
# (debootstrap minbase) from the Debian archive, the Build-Depends of debian/control alone, the
# build as a normal user with no network, then lintian; the result is kept only where asked.
# Usage: scripts/cleanbuild.sh [output folder]   (as root, or through sudo)
# VELMIRA_MIRROR (default http://deb.debian.org/debian) and TMPDIR (where the chroot is made)
# may be set. The source is what git sees in this tree: tracked files and new ones not ignored.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
suite=bookworm
mirror=${VELMIRA_MIRROR:-http://deb.debian.org/debian}
lintianOptions=(--pedantic --fail-on error,warning,info --display-level '>=pedantic' --tag-display-limit 0)

# The chroot's part runs in mount and PID namespaces of its own (see the end): every mount in
# it, and every process of the build, goes with the namespace, however the run ends.
if [ "${1:-}" = --inside ]; then
  work=$2
  chroot=$work/chroot
  log=$work/out/build.log
  step() { echo "cleanbuild: $* ($((SECONDS / 60)) min $((SECONDS % 60)) s)"; }
  inChroot() { chroot "$chroot" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive "$@"; }
  asBuilder() {
    chroot --userspec=builder:builder "$chroot" env -i PATH=/usr/bin:/bin HOME=/home/builder USER=builder \
      LOGNAME=builder "$@"
  }

  step "debootstrap --variant=minbase $suite from $mirror"
  debootstrap --variant=minbase "$suite" "$chroot" "$mirror" >"$work/out/debootstrap.log" 2>&1 ||
    { tail -n 20 "$work/out/debootstrap.log" >&2; echo "cleanbuild: debootstrap failed" >&2; exit 1; }
  mount -t proc proc "$chroot/proc"
  mount --rbind /dev "$chroot/dev"
  cp /etc/resolv.conf "$chroot/etc/resolv.conf"
  inChroot useradd --create-home --shell /bin/sh builder
  mkdir "$chroot/build"
  cp -a "$work/source" "$chroot/build/velmira"
  inChroot chown -R builder:builder /build

  step "apt-get build-dep: the Build-Depends of debian/control, no recommended package"
  inChroot apt-get update -q >>"$log" 2>&1
  inChroot sh -c 'cd /build/velmira && apt-get build-dep -y -q -o APT::Install-Recommends=false ./' \
    >>"$log" 2>&1 ||
    { tail -n 30 "$log" >&2; echo "cleanbuild: apt-get build-dep failed" >&2; exit 1; }

  step "dpkg-buildpackage with the tests, as the user builder, without network"
  jobs=$(nproc)
  if ! unshare --net -- chroot --userspec=builder:builder "$chroot" env -i PATH=/usr/bin:/bin \
      HOME=/home/builder USER=builder LOGNAME=builder DEB_BUILD_OPTIONS="parallel=$jobs" \
      sh -c 'cd /build/velmira && dpkg-buildpackage -us -uc' >>"$log" 2>&1; then
    grep -E -m 20 '^(FAIL!|QFATAL|The following tests FAILED|[0-9]+% tests passed)|Failed|\*\*\*Timeout' "$log" >&2 || true
    tail -n 40 "$log" >&2
    echo "cleanbuild: the build failed; log: $log" >&2
    exit 1
  fi
  grep -E '^[0-9]+% tests passed' "$log" || true

  step "lintian"
  inChroot apt-get install -y -q --no-install-recommends lintian >>"$log" 2>&1
  status=0
  asBuilder sh -c "cd /build && lintian ${lintianOptions[*]@Q} velmira_*.changes" >"$work/out/lintian.log" 2>&1 ||
    status=$?
  sed 's/^/lintian: /' "$work/out/lintian.log"
  [ "$status" -eq 0 ] || { echo "cleanbuild: lintian found something (exit $status)" >&2; exit 1; }
  cp "$chroot"/build/velmira_* "$work/out/"
  step "done"
  exit 0
fi

[ "$(id -u)" -eq 0 ] || exec sudo -- "$0" "$@"
for tool in debootstrap unshare git; do
  command -v "$tool" >/dev/null || { echo "cleanbuild: $tool is missing; run scripts/install-deps.sh" >&2; exit 1; }
done
keep=${1:+$(realpath -m "$1")}
work=$(mktemp -d "${TMPDIR:-/tmp}/velmira-cleanbuild.XXXXXX")
inner=
cleanUp() {
  if [ -n "$inner" ]; then
    kill "$inner" 2>/dev/null || true
    wait "$inner" 2>/dev/null || true
  fi
  # The namespace's mounts were never seen here: nothing of the host lies under the chroot.
  rm -rf --one-file-system "$work"
}
trap cleanUp EXIT
trap 'echo "cleanbuild: interrupted" >&2; exit 130' INT TERM HUP

mkdir -p "$work/source" "$work/out"
(cd "$root" && git ls-files -z --cached --others --exclude-standard |
  tar --null --files-from=- --ignore-failed-read -cf - 2>/dev/null) | tar -xf - -C "$work/source"

# --kill-child: the namespace's first process dies with this script, and the kernel ends the
# rest of the namespace's processes with it.
status=0
unshare --mount --pid --fork --kill-child -- bash "$0" --inside "$work" &
inner=$!
wait "$inner" || status=$?
inner=
if [ -n "$keep" ]; then
  mkdir -p "$keep"
  cp -a "$work/out/." "$keep/"
  echo "cleanbuild: the packages and logs are in $keep"
fi
[ "$status" -eq 0 ] && echo "cleanbuild: the package built with its tests in a clean $suite chroot, and lintian found nothing"
exit "$status"
