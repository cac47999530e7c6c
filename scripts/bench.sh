#!/usr/bin/env bash
# scripts/bench.sh [--smoke] [BENCHMARK FLAGS...]: runs every benchmark program of a preset
# (PLOM_BENCH_PRESET, default "default"); each prints the ratios it claims as "ratio: X" lines.
# --smoke runs each program once for the shortest time: CI does so under asan, so a benchmark
# cannot hide a memory fault. Ends with status 1 when any program fails.
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${PLOM_BENCH_PRESET:-default}
min_time=0.2
if [ "${1:-}" = "--smoke" ]; then
  min_time=0.001
  shift
fi
scripts/setup.sh
scripts/build.sh "$preset"
status=0
found=0
for b in build/"$preset"/bench/bench_*; do
  [ -f "$b" ] && [ -x "$b" ] || continue
  found=1
  echo "== $(basename "$b")"
  "$b" --benchmark_min_time="$min_time" "$@" || { echo "bench: $(basename "$b") failed" >&2; status=1; }
done
if [ $found -eq 0 ]; then
  echo "bench: no benchmark programs in build/$preset/bench" >&2
  status=1
fi
exit $status
