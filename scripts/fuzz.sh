#!/usr/bin/env bash
# scripts/fuzz.sh [SECONDS] [TARGET...]: builds the fuzz preset and fuzzes each target (default: all
# of them) for SECONDS (default 60) from its seeds in fuzz/corpus/TARGET/, with its dictionary.
# The grown corpus stays in build/fuzz/corpus/TARGET/ (or $PLOM_FUZZ_CORPUS/TARGET/), crash inputs
# go to build/fuzz/artifacts/TARGET/ and libFuzzer's output to build/fuzz/logs/TARGET.log.
# Prints one line per target and fails if any target crashed, leaked or timed out.
#
# scripts/fuzz.sh --smoke [TARGET...]: what CI runs: every seed once, then a bounded number of
# mutations from them ($PLOM_FUZZ_SMOKE_RUNS, default 10000; at most 5 s each); the grown corpus
# and the logs are thrown away, crash inputs kept.
#
# PLOM_FUZZ_JOBS (default 1) targets run side by side; PLOM_FUZZ_TIMEOUT (default 10) seconds is
# the longest one input may take.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

smoke=0
seconds=60
if [ "${1:-}" = "--smoke" ]; then
  smoke=1
  shift
elif [[ "${1:-}" =~ ^[0-9]+$ ]]; then
  seconds=$1
  shift
fi
jobs=${PLOM_FUZZ_JOBS:-1}
build=$root/build/fuzz
list=$build/fuzz/targets.txt

if [ $# -gt 0 ]; then
  scripts/build.sh fuzz "$@" >&2
else
  scripts/build.sh fuzz >&2
fi

declare -A binary dict
names=()
while read -r name file dictionary; do
  [ -n "$name" ] || continue
  binary[$name]=$file
  dict[$name]=$dictionary
  names+=("$name")
done < "$list"
if [ $# -gt 0 ]; then
  for name in "$@"; do
    [ -n "${binary[$name]:-}" ] || { echo "fuzz: no target \"$name\" (see $list)" >&2; exit 2; }
  done
  names=("$@")
fi

logs=$build/logs
scratch=""
if [ $smoke -eq 1 ]; then
  scratch=$(mktemp -d)
  trap 'rm -rf "$scratch"' EXIT
  logs=$scratch/logs
fi
mkdir -p "$logs"

# Runs one target; its log is all the summary needs.
run() {
  local name=$1 seeds=$root/fuzz/corpus/$1 corpus artifacts options=()
  if [ $smoke -eq 1 ]; then
    corpus=$scratch/$name
    artifacts=$build/artifacts/$name
    options=(-runs="${PLOM_FUZZ_SMOKE_RUNS:-10000}" -max_total_time=5 -seed=1)
  else
    corpus=${PLOM_FUZZ_CORPUS:-$build/corpus}/$name
    artifacts=$build/artifacts/$name
    options=(-max_total_time="$seconds")
  fi
  mkdir -p "$corpus" "$artifacts"
  [ "${dict[$name]}" = "-" ] || options+=(-dict="${dict[$name]}")
  local dirs=("$corpus")
  [ -d "$seeds" ] && dirs+=("$seeds")
  "${binary[$name]}" "${options[@]}" -timeout="${PLOM_FUZZ_TIMEOUT:-10}" -keep_seed=1 -print_final_stats=1 \
      -artifact_prefix="$artifacts/" "${dirs[@]}" > "$logs/$name.log" 2>&1 || true
}

# One line from a target's log: executions, covered edges, corpus, and what went wrong.
summary() {
  local name=$1 log=$logs/$1.log execs status line cov corp found
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  line=$(grep -E '^#[0-9]+.* cov: ' "$log" | tail -n 1 || true)
  cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<< "$line")
  corp=$(sed -n 's/.* corp: \([0-9]*\/[0-9]*[a-zA-Z]*\).*/\1/p' <<< "$line")
  found=$(sed -n 's/.*Test unit written to \(.*\)$/\1/p' "$log" | tail -n 1)
  if [ -n "$found" ]; then
    status="FAILED: $(basename "$found" | cut -d- -f1), input $found (log $log)"
  elif ! grep -q '^stat::number_of_executed_units' "$log"; then
    status="FAILED: no result (log $log)"
  else
    status="ok"
  fi
  [ $smoke -eq 0 ] || [ -d "$root/fuzz/corpus/$name" ] || status="$status, no seeds in fuzz/corpus/$name"
  printf '%s: %s execs, cov %s, corpus %s, %s\n' "$name" "${execs:-?}" "${cov:-?}" "${corp:-?}" "$status"
  if [ "${status%%:*}" = "FAILED" ]; then
    # The smoke pass's files go away with it, so its failures show their log here.
    [ $smoke -eq 0 ] || tail -n 60 "$log" >&2
    return 1
  fi
}

running=0
for name in "${names[@]}"; do
  if [ "$running" -ge "$jobs" ]; then
    wait -n
    running=$((running - 1))
  fi
  run "$name" &
  running=$((running + 1))
done
wait

failed=0
for name in "${names[@]}"; do
  summary "$name" || failed=1
done
exit $failed
