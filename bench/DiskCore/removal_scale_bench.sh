#!/usr/bin/env bash
# Removal at scale, this build beside another (BASE: a build of an earlier commit, with benchmarks), round by
# round, each run a fresh process, medians at the end:
#   rules  100,000 user glob rules; 3,000 files classified, planned and deleted for good
#   chain  a 4,000-level chain of folders deleted for good as one item
# Usage: removal_scale_bench.sh [BASE_BUILD [ROUNDS]]   (BUILD: this build, build-release by default; without
# BASE_BUILD this build runs alone)
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD="${BUILD:-$ROOT/build-release}"
BASE="${1:-}"
ROUNDS="${2:-3}"
[ -f "$BUILD/CMakeCache.txt" ] || cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD" --target removal_scale_bench >/dev/null
SCRATCH="$(mktemp -d /tmp/removal-scale-bench-XXXXXX)"
trap 'rm -rf "$SCRATCH"' EXIT
echo "removal_scale_bench: load average $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) CPUs"
for round in $(seq "$ROUNDS"); do
  # The order alternates, so neither build always runs first.
  if [ -z "$BASE" ]; then order="this"; elif (( round % 2 )); then order="base this"; else order="this base"; fi
  for which in $order; do
    if [ "$which" = base ]; then program="$BASE/bench/removal_scale_bench"; else program="$BUILD/bench/removal_scale_bench"; fi
    for case in rules chain; do
      echo "round $round $which $("$program" "$case" "$SCRATCH/work")" | tee -a "$SCRATCH/figures"
    done
  done
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
# Medians of the deletion times (ms) per build and case.
for which in base this; do
  [ "$which" = base ] && [ -z "$BASE" ] && continue
  for case in rules chain; do
    median=$(grep "^round [0-9]* $which $case:" "$SCRATCH/figures" | sed 's/.*delete \([0-9.]*\) ms.*/\1/' | sort -n |
             awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }')
    echo "median $which $case delete: $median ms"
  done
done
