#!/usr/bin/env bash
# Builds the benchmarks in release mode and runs them under a private X server and a private
# PulseAudio server with a null sink (the sound rows play through it); prints the table.
# Usage: bench/run.sh [driver options, e.g. --runs 5 --only startup,replay]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VELMIRA_BENCH_BUILD:-$root/build-bench}

# What only the benchmarks need: the sound server and the peer puzzle.
bench_packages=(pulseaudio pulseaudio-utils sgt-puzzles)
missing=()
for p in "${bench_packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "Installing: ${missing[*]}" >&2
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
fi

work=$(mktemp -d /tmp/velmira-bench-run.XXXXXX)
xvfb_pid=
pulse_pid=
keeper_pid=
stop() {
  if [ -n "$1" ]; then
    kill "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
  fi
}
cleanup() {
  stop "$keeper_pid"
  stop "$pulse_pid"
  stop "$xvfb_pid"
  rm -rf "$work"
}
trap cleanup EXIT

# -j2: the machines are shared.
{ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release && cmake --build "$build" -j2 --target bench; } \
  >"$work/build.log" 2>&1 || { cat "$work/build.log" >&2; exit 1; }

# Xvfb picks a free display and writes its number to fd 3.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do
  [ -s "$work/display" ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || { cat "$work/xvfb.log" >&2; exit 1; }
  sleep 0.1
done
[ -s "$work/display" ] || { echo "Xvfb did not start" >&2; exit 1; }

# The sound server: no configuration files (-n), only a null sink and its socket in a runtime
# folder of its own; it never exits by itself and is stopped at the end. Anonymous clients are
# safe there: the socket lies in a folder only this user can enter.
mkdir -m 700 "$work/pulse-runtime" "$work/pulse-home"
XDG_RUNTIME_DIR="$work/pulse-runtime" HOME="$work/pulse-home" \
  DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-session-bus" \
  pulseaudio --system=false -n --daemonize=no --exit-idle-time=-1 --use-pid-file=false \
  --load="module-null-sink sink_name=bench" --load="module-native-protocol-unix auth-anonymous=1" \
  --log-target=stderr 2>"$work/pulse.log" &
pulse_pid=$!
for _ in $(seq 100); do
  [ -S "$work/pulse-runtime/pulse/native" ] && break
  kill -0 "$pulse_pid" 2>/dev/null || { cat "$work/pulse.log" >&2; exit 1; }
  sleep 0.1
done
[ -S "$work/pulse-runtime/pulse/native" ] || { echo "PulseAudio did not start" >&2; exit 1; }
export PULSE_SERVER="unix:$work/pulse-runtime/pulse/native"
# The exit row stops the server (SIGSTOP) after a sound, and lets it go on after the exit.
export VELMIRA_BENCH_PULSE_PID=$pulse_pid
# A stream of silence at 10 ms keeps the null sink running at a desktop's latency, as a sound
# card's sink runs: idle, the null sink sleeps up to 2 s at a time, and a new stream's first
# samples would wait for it to wake.
pacat --playback --raw --latency-msec=10 --client-name=bench-keeper </dev/zero 2>"$work/keeper.log" &
keeper_pid=$!
# A server just started takes about a second to play a new stream in time (measured: the first
# 1.3 s of sounds were not taken at all, then the delays fell to a few ms); the rows measure
# a settled desktop.
sleep 3

mkdir -m 700 "$work/runtime"
export DISPLAY=":$(head -n1 "$work/display")"
export QT_QPA_PLATFORM=xcb
export SDL_AUDIODRIVER=pulseaudio
export XDG_RUNTIME_DIR="$work/runtime"
# No session bus: Qt's attempt to reach one then fails at once instead of spawning dbus-launch.
export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-session-bus"
unset WAYLAND_DISPLAY

python3 -B "$root/bench/driver.py" --bin "$build/bench" --play "$build/play" "$@"
