#!/usr/bin/env bash
# Runs the whole suite under the default and the asan presets, and every benchmark once under asan.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
presets=${PLOM_PRESETS:-"default asan"}
jobs=$(nproc)
for preset in $presets; do
  echo "== $preset: build" >&2
  scripts/build.sh "$preset"
  echo "== $preset: test" >&2
  ctest --preset "$preset" -j "$jobs"
  if [ "$preset" = asan ]; then
    echo "== asan: every benchmark once" >&2
    PLOM_BENCH_PRESET=asan scripts/bench.sh --smoke >/dev/null
  fi
done
