#!/usr/bin/env bash
# Builds the host and runs it on the demo package; extra arguments go to plomhost. Without any, it
# runs 180 frames (three seconds of game time) and writes the last frame to build/demo.png.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh default plomhost
if [ $# -eq 0 ]; then
  set -- --frames 180 --screenshot build/demo.png
fi
exec build/default/apps/plomhost/plomhost "$@"
