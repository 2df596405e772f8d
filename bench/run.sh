#!/usr/bin/env bash
# Builds the benchmarks in release mode and runs them under a private X server; prints the table.
# Usage: bench/run.sh [driver options, e.g. --runs 5 --only startup,replay]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VELMIRA_BENCH_BUILD:-$root/build-bench}

work=$(mktemp -d /tmp/velmira-bench-run.XXXXXX)
xvfb_pid=
cleanup() {
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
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

mkdir -m 700 "$work/runtime"
export DISPLAY=":$(head -n1 "$work/display")"
export QT_QPA_PLATFORM=xcb
export SDL_AUDIODRIVER=dummy
export XDG_RUNTIME_DIR="$work/runtime"
# No session bus: Qt's attempt to reach one then fails at once instead of spawning dbus-launch.
export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-session-bus"
unset WAYLAND_DISPLAY

python3 "$root/bench/driver.py" --bin "$build/bench" --play "$build/play" "$@"
