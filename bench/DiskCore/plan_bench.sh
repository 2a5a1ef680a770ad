#!/usr/bin/env bash
# The plan before the review sheet: 30,000 selected files beside a 300,000-entry make-tree tree, scanned into an
# index on disk and planned with the real checks (target: under 0.25 s). With BASE set to a commit, the same
# benchmark is also built from that commit (in $BUILD/plan-base-<commit>) and the two are run round by round,
# old then new, each printing its time (wall and processor) and the load; the medians of both come at the end.
# Each round of a program scans the home folder afresh and plans three times (its median counts).
# Environment: BUILD (default ./build-release), MAKE_TREE (default ../shared/tools/make-tree beside the
# repository), PLAN_BENCH_FILES (30000), PLAN_BENCH_TREE (300000 entries), PLAN_BENCH_ROUNDS (5), BASE.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD="${BUILD:-$ROOT/build-release}"
MAKE_TREE="${MAKE_TREE:-$ROOT/../shared/tools/make-tree}"
FILES="${PLAN_BENCH_FILES:-30000}"
TREE="${PLAN_BENCH_TREE:-300000}"
ROUNDS="${PLAN_BENCH_ROUNDS:-5}"
source "$ROOT/bench/base_build.sh"

[ -f "$BUILD/CMakeCache.txt" ] || cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTINDLEWICK_BENCHMARKS=ON >/dev/null
cmake --build "$BUILD" --target plan_bench >/dev/null
NEW="$BUILD/bench/plan_bench"
OLD=""
if [ -n "${BASE:-}" ]; then OLD="$(base_build "$BUILD" "$BASE" plan_bench)/plan_bench"; fi

# The home folder with its tree is built once and kept in $BUILD/bench-trees (plan_bench adds and removes its
# junk files inside it); runs at the same time take turns on it.
TREES="$BUILD/bench-trees"
HOME_DIR="$TREES/plan-home-$TREE"
mkdir -p "$TREES"
exec 9>"$TREES/.plan-lock"
flock 9
if [ ! -f "$HOME_DIR.ready" ]; then
  rm -rf "$HOME_DIR"
  mkdir -p "$HOME_DIR"
  echo "plan_bench: building the $TREE-entry tree in $HOME_DIR (once)..."
  if [ "$TREE" -gt 0 ]; then python3 "$MAKE_TREE" "$HOME_DIR/tree" --entries "$TREE" --seed 7 >/dev/null; fi
  touch "$HOME_DIR.ready"
fi
HOME_DIR="$(realpath "$HOME_DIR")"
echo "plan_bench: $FILES files beside a $TREE-entry tree; $(nproc) CPUs, load $(cut -d' ' -f1-3 /proc/loadavg)"
median() { sort -g | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }
# One run of a program: "wall processor" of its median plan.
one() { "$1" "$HOME_DIR" "$FILES" --runs 3 | sed -n 's/.*median plan \([0-9.]*\) s, processor \([0-9.]*\) s.*/\1 \2/p'; }
OLD_WALL=() OLD_CPU=() NEW_WALL=() NEW_CPU=()
for round in $(seq "$ROUNDS"); do
  load="$(cut -d' ' -f1 /proc/loadavg)"
  line="round $round, load $load:"
  if [ -n "$OLD" ]; then
    read -r wall cpu < <(one "$OLD")
    OLD_WALL+=("$wall") OLD_CPU+=("$cpu")
    line+=" old $wall s (processor $cpu s),"
  fi
  read -r wall cpu < <(one "$NEW")
  NEW_WALL+=("$wall") NEW_CPU+=("$cpu")
  echo "$line new $wall s (processor $cpu s)"
done
m() { printf '%s\n' "$@" | median; }
if [ -n "$OLD" ]; then
  ow="$(m "${OLD_WALL[@]}")" oc="$(m "${OLD_CPU[@]}")" nw="$(m "${NEW_WALL[@]}")" nc="$(m "${NEW_CPU[@]}")"
  echo "plan_bench: medians of $ROUNDS rounds: old ($BASE) $ow s (processor $oc s), new $nw s (processor $nc s)," \
    "new / old $(python3 -c "print(f'{$nw / $ow:.2f}')") (processor $(python3 -c "print(f'{$nc / $oc:.2f}')")); target under 0.25 s;" \
    "load at the end $(cut -d' ' -f1-3 /proc/loadavg)"
else
  echo "plan_bench: medians of $ROUNDS rounds: $(m "${NEW_WALL[@]}") s (processor $(m "${NEW_CPU[@]}") s), target under 0.25 s;" \
    "load at the end $(cut -d' ' -f1-3 /proc/loadavg)"
fi
