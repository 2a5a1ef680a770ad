#!/usr/bin/env bash
# Analyses benchmarks.
#  1. Duplicate finder on a 200,000-entry tree from make-tree, scanned into an index first (the finder
#     starts from the index; the scan is not timed), with the tree as the home folder and minBytes 0,
#     beside `jdupes -r -q -m TREE` and `rmlint TREE -o summary`, which walk the tree themselves.
#     Warm cache: every tool reads the same files right before; medians of ANALYSES_BENCH_RUNS runs
#     (default 3) for our finder and jdupes, ANALYSES_BENCH_RMLINT_RUNS (default 1) for rmlint.
#  2. Suggestion walk (minBytes 50,000,000, built-in rules) over a synthetic 1,000,000-entry index.
# Environment: BUILD (build folder, default ./build), ANALYSES_BENCH_DIR (default /tmp/tindlewick-bench),
# MAKE_TREE (default ../shared/tools/make-tree beside the repository).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${BUILD:-$ROOT/build}"
RUNS="${ANALYSES_BENCH_RUNS:-3}"
RMLINT_RUNS="${ANALYSES_BENCH_RMLINT_RUNS:-1}"
WORK="${ANALYSES_BENCH_DIR:-/tmp/tindlewick-bench}"
MAKE_TREE="${MAKE_TREE:-$ROOT/../shared/tools/make-tree}"
BIN="$BUILD/bench/analyses_bench"
[ -x "$BIN" ] || { echo "analyses_bench: $BIN is not built"; exit 1; }
mkdir -p "$WORK"

TREE="$WORK/dupes-tree"
if [ ! -f "$WORK/dupes-tree.json" ]; then
  [ -f "$MAKE_TREE" ] || { echo "analyses_bench: $MAKE_TREE not found (set MAKE_TREE)"; exit 1; }
  rm -rf "$TREE"
  echo "analyses_bench: building the 200,000-entry tree in $TREE (once)..."
  python3 "$MAKE_TREE" "$TREE" --entries 200000 > "$WORK/dupes-tree.json.part"
  mv "$WORK/dupes-tree.json.part" "$WORK/dupes-tree.json"
fi
echo "analyses_bench: $(nproc) CPUs, load $(cut -d' ' -f1-3 /proc/loadavg); tree $(cat "$WORK/dupes-tree.json")"

# Median wall time in seconds of running "$@" N times (output discarded), after one warm-up run when W=1.
time_runs() { # N W command...
  local n="$1" warm="$2"; shift 2
  python3 - "$n" "$warm" "$@" <<'PY'
import statistics, subprocess, sys, time
n, warm, cmd = int(sys.argv[1]), sys.argv[2] == "1", sys.argv[3:]
if warm:
    subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, cwd="/tmp")
times = []
for _ in range(n):
    t = time.monotonic()
    subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, cwd="/tmp")
    times.append(time.monotonic() - t)
print(f"{statistics.median(times):.3f}")
PY
}

echo "== duplicates (minBytes 0, home = the tree)"
OURS_OUT="$("$BIN" duplicates "$TREE" "$RUNS")"
echo "$OURS_OUT" | sed 's/^/  /'
OURS="$(echo "$OURS_OUT" | awk '$1 == "duplicates_seconds_median" {print $2}')"

JDUPES="" RMLINT=""
if command -v jdupes >/dev/null; then
  JDUPES="$(time_runs "$RUNS" 1 jdupes -r -q -m "$TREE")"
  echo "  jdupes -r -q -m: $(cd /tmp && jdupes -r -q -m "$TREE" 2>/dev/null | tail -1)"
  echo "  jdupes_seconds_median $JDUPES"
else
  echo "  jdupes not installed (./dev bench installs it)"
fi
if command -v rmlint >/dev/null; then
  RMDIR="$(mktemp -d /tmp/tindlewick-rmlint.XXXXXX)"
  RMLINT="$(cd "$RMDIR" && time_runs "$RMLINT_RUNS" 0 rmlint "$TREE" -o summary)"
  rm -rf "$RMDIR"
  echo "  rmlint_seconds_median $RMLINT"
else
  echo "  rmlint not installed (./dev bench installs it)"
fi
python3 - "$OURS" "${JDUPES:-}" "${RMLINT:-}" <<'PY'
import sys
ours = float(sys.argv[1])
others = {name: float(v) for name, v in (("jdupes", sys.argv[2]), ("rmlint", sys.argv[3])) if v}
for name, v in others.items():
    print(f"  ratio ours/{name} {ours / v:.2f}")
if others:
    best = min(others, key=others.get)
    verdict = "met" if ours <= others[best] else "NOT met"
    print(f"  target (at most the faster tool, {best} {others[best]:.3f} s): {verdict} with {ours:.3f} s")
PY

echo "== suggestions (1,000,000 entries, minBytes 50,000,000, target under 1 s)"
"$BIN" suggestions 1000000 | sed 's/^/  /'
