#!/usr/bin/env bash
# Installs what is missing, builds the game alone (the program and its play folder), and starts
# it in its play folder.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh" game
"$root/scripts/build.sh" "$root/build" "" velmira velmira_play_folder
cd "$root/build/play"
exec "$root/build/velmira"
