#!/usr/bin/env bash
# Installs the Debian 12 packages that Velmira needs; skips what is there.
# Usage: install-deps.sh [game|tests|fuzz]
#   game   what building and playing the game needs (scripts/play.sh)
#   tests  that, and what the whole test suite, the Debian package and its scripts need (default)
#   fuzz   that, and the compiler of the libFuzzer harnesses (fuzz/run.sh)
set -euo pipefail
set=${1:-tests}
game=(
  build-essential cmake ninja-build pkg-config
  # the build's compiler cache, which the package test's build of the same sources reuses
  ccache
  qt6-base-dev qt6-base-dev-tools qt6-translations-l10n libxcb1-dev libfontconfig-dev
  libjpeg62-turbo-dev libsdl2-dev
  fonts-dejavu-core fonts-liberation2
)
tests=(
  xvfb xauth xdotool imagemagick x11-utils
  python3
  desktop-file-utils appstream lintian dpkg-dev
  # The Debian package: its build (debian/rules), its autopkgtest and that test's screen check.
  debhelper autopkgtest x11-apps
  # scripts/cleanbuild.sh: the package's build in a fresh chroot, as Debian's builders build it
  debootstrap
  # the clock test sets the system clock for the game alone
  libfaketime
  # the screen reader's end-to-end tests: the accessibility bus, its Python client, a private session bus,
  # and the screen reader Orca with its speech server and voice
  at-spi2-core python3-pyatspi dbus-daemon
  orca speech-dispatcher speech-dispatcher-espeak-ng
  # the desktop Orca is played on: GNOME's window manager, and gdbus for the session's start-up
  mutter libglib2.0-bin
  # a private sound server for the e2e test of a stalled server (test_soundserver.py)
  pulseaudio pulseaudio-utils
  # A real X session manager for the session restore test (xsm; iceauth for its ICE set-up).
  x11-session-utils x11-xserver-utils
  # A headless Wayland compositor and Qt's Wayland plug-in for the display loss test.
  weston qt6-wayland
  # e2e.hostile holds one game's save half-way (its fsync delayed) while a second game starts
  strace
)
fuzz=(clang libclang-rt-14-dev)
case $set in
  game) packages=("${game[@]}") ;;
  tests) packages=("${game[@]}" "${tests[@]}") ;;
  fuzz) packages=("${game[@]}" "${tests[@]}" "${fuzz[@]}") ;;
  *) echo "usage: install-deps.sh [game|tests|fuzz]" >&2; exit 2 ;;
esac
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
