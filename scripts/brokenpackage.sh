#!/usr/bin/env bash
# Runs the package's autopkgtest (debian/tests) against broken copies of a built .deb, one fault
# each, and shows that each fails for its own reason, and how soon. Each copy is installed with
# apt and purged after its run, so it needs root (or sudo) and a machine without velmira
# installed. With VELMIRA_BROKEN_ARTIFACTS set, each fault's autopkgtest artifacts (the screen
# at the failure) are kept in a folder of that name under it.
# Usage: scripts/brokenpackage.sh [velmira .deb] [fault...]
#   default .deb: build/deb/velmira_*.deb (the package test's build); faults: all of them.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
deb=${1:-$(ls "$root"/build/deb/velmira_*.deb 2>/dev/null | head -n 1)}
[ -f "$deb" ] || { echo "brokenpackage: no .deb (run the package test, or name one)" >&2; exit 2; }
deb=$(realpath "$deb")
shift $(($# ? 1 : 0))
faults=("$@")
((${#faults[@]})) || faults=(help-missing pack-missing index-dangling launcher-folder error-box pack-half
  icons-missing entry-missing)
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
apt=($sudo env DEBIAN_FRONTEND=noninteractive apt-get -y -q -o DPkg::Lock::Timeout=600)
if dpkg-query -W -f='${db:Status-Abbrev}' velmira 2>/dev/null | grep -q '^.[^n]'; then
  echo "brokenpackage: velmira is installed here; the run would remove it" >&2
  exit 2
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/velmira-broken.XXXXXX")
chmod 755 "$work"
cleanUp() {
  dpkg-query -W -f='${db:Status-Abbrev}' velmira 2>/dev/null | grep -q '^.[^n]' &&
    "${apt[@]}" purge velmira >/dev/null 2>&1
  rm -rf "$work"
}
trap cleanUp EXIT
trap 'exit 130' INT TERM HUP
# What autopkgtest reads of the source: debian/, its tests among it.
mkdir "$work/source"
cp -a "$root/debian" "$work/source/"

# One fault in the unpacked package's tree.
breakTree() {
  local tree=$1 share=$1/usr/share/velmira
  case $2 in
    help-missing) rm "$share/tarvohelp.hlp" ;;
    pack-missing) rm "$share/trvres.pak" ;;
    index-dangling) rm "$share/trvres.idx" && ln -s trvres.idx.old "$share/trvres.idx" ;;
    launcher-folder) sed -i 's|^cd "\$folder"$|cd /tmp|' "$tree/usr/games/velmira"
      grep -q '^cd /tmp$' "$tree/usr/games/velmira" ;;
    # An index without the record of a disc of the first game: the start stops with a message.
    error-box) python3 - "$share/trvres.idx" <<'EOF' ;;
import sys
index = open(sys.argv[1], "rb").read()
records = [index[i:i + 20] for i in range(0, len(index), 20)]
kept = b"".join(r for r in records if not r.startswith(b"3.jpg\0"))
assert len(kept) < len(index)
open(sys.argv[1], "wb").write(kept)
EOF
    # The board shows; the first move reads its click from past the pack's end.
    pack-half) truncate -s $(($(stat -c %s "$share/trvres.pak") / 2)) "$share/trvres.pak" ;;
    icons-missing) rm -r "$tree/usr/share/icons" ;;
    entry-missing) rm "$tree/usr/share/applications/io.velmira.velmira.desktop" ;;
    *) echo "brokenpackage: no fault named $2" >&2; return 1 ;;
  esac
}

# What the test must say for each fault: its own reason, not one that any fault would give.
reasonOf() {
  case $1 in
    help-missing) echo '/usr/share/velmira/tarvohelp.hlp is missing' ;;
    pack-missing) echo '/usr/share/velmira/trvres.pak is missing' ;;
    index-dangling) echo '/usr/share/velmira/trvres.idx is a dangling link' ;;
    launcher-folder) echo 'the game runs in /tmp, not in the player.s folder' ;;
    error-box) echo 'an error box at the start: .*3\.jpg' ;;
    pack-half) echo 'an error box after the keys 2 and 1: .*klikk\.wav' ;;
    icons-missing) echo '/usr/share/icons/hicolor/16x16/apps/velmira\.png is missing' ;;
    entry-missing) echo '/usr/share/applications/io\.velmira\.velmira\.desktop is missing' ;;
  esac
}

unseen=0
for fault in "${faults[@]}"; do
  rm -rf "$work/tree" "$work/out"
  dpkg-deb -R "$deb" "$work/tree"
  breakTree "$work/tree" "$fault"
  dpkg-deb -b "$work/tree" "$work/velmira.deb" >/dev/null
  "${apt[@]}" install "$work/velmira.deb" >"$work/apt.log" 2>&1 || { cat "$work/apt.log" >&2; exit 1; }
  started=$SECONDS
  status=0
  $sudo autopkgtest --no-built-binaries --output-dir "$work/out" "$work/source" -- null >"$work/test.log" 2>&1 || status=$?
  took=$((SECONDS - started))
  # The play test's own time, from autopkgtest's stamps at its start and end.
  own=$(sed -n 's/^autopkgtest \[\([0-9:]*\)\]: test play: \(\[-*\|-*\]\)$/\1/p' "$work/test.log" |
    while read -r t; do date -d "$t" +%s; done | paste -sd ' ' | awk 'NF == 2 {print $2 - $1 " s"}')
  "${apt[@]}" purge velmira >/dev/null 2>&1
  if [ -n "${VELMIRA_BROKEN_ARTIFACTS:-}" ] && [ -d "$work/out/artifacts" ]; then
    mkdir -p "$VELMIRA_BROKEN_ARTIFACTS/$fault"
    cp -a "$work/out/artifacts/." "$VELMIRA_BROKEN_ARTIFACTS/$fault/"
  fi
  reason=$(grep '^play: ' "$work/test.log" | awk '!seen[$0]++' | head -n 3 | paste -sd '|' || true)
  if [ "$status" -eq 0 ]; then
    echo "UNSEEN  $fault: the autopkgtest passed (the test ${own:-?}, with autopkgtest's set-up $took s)"
    unseen=$((unseen + 1))
  elif ! grep -q -m 1 -E "^play: $(reasonOf "$fault")" "$work/test.log"; then
    echo "WRONG   $fault: the test failed after ${own:-?}, but not with its own reason ($(reasonOf "$fault")): ${reason:-no reason given}"
    unseen=$((unseen + 1))
  else
    echo "failed  $fault: the test failed after ${own:-?} (with autopkgtest's set-up $took s): ${reason:-no reason given}"
  fi
done
[ "$unseen" -eq 0 ]
