#!/usr/bin/env bash
# Runs every benchmark program; each prints the ratios it claims as "ratio: X" lines.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh default
status=0
# Every program in the folder, whatever its name (not all are called bench_*).
for b in build/default/bench/*; do
  [ -f "$b" ] && [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" --benchmark_min_time=0.2 "$@" || status=1
done
exit $status
