#!/usr/bin/env bash
# Analyses benchmarks.
#  1. Duplicates on /usr and on the 300,000-entry make-tree tree (seed 7, the one bench/scan_bench.sh uses),
#     minBytes 0, the folder as the home folder: whole processes side by side with `jdupes -r -q -m FOLDER`,
#     which walks the folder itself; ours once with the scan included and once from an existing index. Each
#     command runs in turn, round after round (bench/scan_bench.py), warm cache. Then the targets (with the
#     scan included: faster than jdupes, peak memory at most jdupes') and how many files each one reads.
#  2. Suggestion walk (minBytes 50,000,000, built-in rules) over a synthetic 1,000,000-entry index.
# Environment: BUILD (build folder, default ./build), ANALYSES_BENCH_RUNS (default 3), SCAN_BENCH_TREES
# (where the trees are kept, default $BUILD/bench-trees), MAKE_TREE (default ../shared/tools/make-tree).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD="${BUILD:-$ROOT/build}"
RUNS="${ANALYSES_BENCH_RUNS:-3}"
TREES="${SCAN_BENCH_TREES:-$BUILD/bench-trees}"
MAKE_TREE="${MAKE_TREE:-$ROOT/../shared/tools/make-tree}"
BIN="$BUILD/bench/analyses_bench"
[ -x "$BIN" ] || { echo "analyses_bench: $BIN is not built"; exit 1; }
JDUPES="$(command -v jdupes || true)"
[ -n "$JDUPES" ] || { echo "analyses_bench: jdupes is not installed (./dev bench installs it)"; exit 1; }

WORK="$(mktemp -d "${TMPDIR:-/tmp}/tindlewick-analyses-bench.XXXXXX")"
trap 'rm -rf "$WORK"' EXIT

mkdir -p "$TREES"
TREE="$TREES/tree-300000"
(
  flock 9
  if [ ! -f "$TREE.json" ]; then
    [ -f "$MAKE_TREE" ] || { echo "analyses_bench: $MAKE_TREE not found (set MAKE_TREE)" >&2; exit 1; }
    rm -rf "$TREE"
    echo "analyses_bench: building the 300,000-entry tree in $TREE (once)..." >&2
    python3 "$MAKE_TREE" "$TREE" --entries 300000 --seed 7 > "$TREE.json.part"
    mv "$TREE.json.part" "$TREE.json"
  fi
) 9>"$TREES/.lock"
echo "analyses_bench: $(nproc) CPUs, load average at start $(cut -d' ' -f1-3 /proc/loadavg); tree $(cat "$TREE.json")"

RESULTS="$WORK/results"
: > "$RESULTS"
for FOLDER in /usr "$TREE"; do
  echo "== duplicates in $FOLDER (minBytes 0, home = the folder)"
  "$BIN" duplicates "$FOLDER" "$WORK/existing.sqlite" > "$WORK/ours.txt"
  ENTRIES="$(awk '$1 == "index_entries" {print $2}' "$WORK/ours.txt")"
  SPEC="$(python3 -c 'import json, sys; a = sys.argv
print(json.dumps({"label": "duplicates, " + a[1], "entries": int(a[2]), "runs": int(a[3]), "reference": "jdupes",
                  "tools": [["scan + dupes", [a[4], "duplicates", a[1], a[5]], [a[5]]],
                            ["from index", [a[4], "duplicates-from-index", a[1], a[6]]],
                            ["jdupes", [a[7], "-r", "-q", "-m", a[1]]]]}))' \
    "$FOLDER" "$ENTRIES" "$RUNS" "$BIN" "$WORK/run.sqlite" "$WORK/existing.sqlite" "$JDUPES")"
  python3 "$ROOT/bench/DiskCore/scan_bench.py" "$SPEC" | tee -a "$RESULTS" | grep -v '^RESULT '

  echo
  echo "files read:"
  sed 's/^/  ours: /' "$WORK/ours.txt" | grep -E 'files_compared|groups|files_in_groups|wasted'
  echo "  jdupes: every regular file is sized: $(find "$FOLDER" -xdev -type f | wc -l) files," \
       "of which non-empty $(find "$FOLDER" -xdev -type f -size +0 | wc -l)"
  echo "  jdupes -m: $(cd / && "$JDUPES" -r -q -m "$FOLDER" 2>/dev/null | tail -1)"
  echo
done
python3 - "$RESULTS" <<'PY'
import json, sys
rows = [json.loads(line[7:]) for line in open(sys.argv[1]) if line.startswith("RESULT ")]
print("targets (scan included: wall time below jdupes', peak memory at most jdupes'):")
for r in rows:
    wall, rss = r["wall"], r["rss"]
    ok = wall["scan + dupes"] <= wall["jdupes"] and rss["scan + dupes"] <= rss["jdupes"]
    print(f"  {r['label']:<40} scan + dupes {wall['scan + dupes']:.2f} s, {rss['scan + dupes']:.0f} MiB; "
          f"jdupes {wall['jdupes']:.2f} s, {rss['jdupes']:.0f} MiB; {wall['scan + dupes'] / wall['jdupes']:.2f}x time: "
          f"{'met' if ok else 'NOT met'}")
PY

echo
echo "== suggestions (1,000,000 entries, minBytes 50,000,000, target under 1 s)"
"$BIN" suggestions 1000000 "$WORK/suggest.sqlite" | sed 's/^/  /'
echo "analyses_bench: load average at end $(cut -d' ' -f1-3 /proc/loadavg)"
