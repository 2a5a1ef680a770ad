#!/usr/bin/env bash
# Scanner speed side by side with gdu -npc and a bare parallel walk (the same getdents64 + statx reader
# on all cores, nothing kept), in one run: /usr and make-tree trees of 100,000, 300,000, 1,000,000 and
# 2,000,000 entries (seed 7), warm cache. Each command runs in turn, round after round (bench/scan_bench.py): wall,
# processor time, peak memory, context switches, cost per entry. Then the targets (wall time against the
# bare walk and gdu, peak memory at 1,000,000 entries and its growth per entry up to the largest tree), the
# growth of the cost per entry from the smallest to the largest tree, the load average, and the correctness
# check on /usr against du and find.
# Environment: BUILD (build folder, default ./build), SCAN_BENCH_RUNS (default 5), SCAN_BENCH_SIZES
# (default "100000 300000 1000000 2000000"), SCAN_BENCH_TREES (where the trees are kept between runs, default
# $BUILD/bench-trees; built once, under a lock, so runs at the same time share them safely).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD="${BUILD:-$ROOT/build}"
RUNS="${SCAN_BENCH_RUNS:-5}"
SIZES="${SCAN_BENCH_SIZES:-100000 300000 1000000 2000000}"
TREES="${SCAN_BENCH_TREES:-$BUILD/bench-trees}"
SCAN="$BUILD/bench/scan_bench"
MAKE_TREE="$ROOT/../shared/tools/make-tree"
[ -x "$SCAN" ] || { echo "scan_bench: $SCAN is not built"; exit 1; }
GDU="$(command -v gdu || true)"
[ -n "$GDU" ] || { echo "scan_bench: gdu is not installed (./dev bench installs it)"; exit 1; }

WORK="$(mktemp -d "${TMPDIR:-/tmp}/tindlewick-scan-bench.XXXXXX")"
trap 'rm -rf "$WORK"' EXIT

mkdir -p "$TREES"
tree_for() { # entries -> path of the tree, built once
  local n="$1" dir="$TREES/tree-$1"
  (
    flock 9
    if [ ! -f "$dir.json" ]; then
      [ -f "$MAKE_TREE" ] || { echo "scan_bench: $MAKE_TREE not found" >&2; exit 1; }
      rm -rf "$dir"
      echo "scan_bench: building the $n-entry tree in $dir (once)..." >&2
      python3 "$MAKE_TREE" "$dir" --entries "$n" --seed 7 > "$dir.json.part"
      mv "$dir.json.part" "$dir.json"
    fi
  ) 9>"$TREES/.lock"
  echo "$dir"
}

echo "scan_bench: $(nproc) CPUs, load average at start $(cut -d' ' -f1-3 /proc/loadavg)"
echo "  tindlewick = scan + index into a new file (fsync and rename included), as the program runs it; the"
echo "               index of the run before is removed first, outside the time (the program closes it later)"
echo "  bare walk  = scan_bench --walk: the same folder reader on all cores, nothing written"
RESULTS="$WORK/results"
: > "$RESULTS"
for target in /usr $(for n in $SIZES; do tree_for "$n"; done); do
  label="$target"
  case "$target" in "$TREES"/tree-*) label="tree ${target##*/tree-}";; esac
  entries="$("$SCAN" "$target" "$WORK/index.sqlite" 2>/dev/null | sed -n 's/^entries=\([0-9]*\).*/\1/p')"
  spec="$(python3 -c 'import json, sys; a = sys.argv
print(json.dumps({"label": a[1], "entries": int(a[2]), "runs": int(a[3]), "reference": "gdu -npc",
                  "tools": [["tindlewick", [a[4], a[5], a[6]], [a[6]]], ["gdu -npc", [a[7], "-npc", a[5]]],
                            ["bare walk", [a[4], "--walk", a[5]]]]}))' \
    "$label" "$entries" "$RUNS" "$SCAN" "$target" "$WORK/index.sqlite" "$GDU")"
  python3 "$ROOT/bench/DiskCore/scan_bench.py" "$spec" | tee -a "$RESULTS" | grep -v '^RESULT '
done

python3 - "$RESULTS" <<'PY'
import json, sys
rows = [json.loads(line[7:]) for line in open(sys.argv[1]) if line.startswith("RESULT ")]
print("\ntargets (wall time: /usr at most 1.3x the bare walk and 0.57x gdu; every tree at most 1.5x the bare walk"
      " (1.7x at a load of 4-8); peak memory at most 64 MiB at 1,000,000 entries, growing by less than 32 bytes"
      " an entry beyond):")
trees = [r for r in rows if r["label"].startswith("tree ")]
for r in rows:
    wall = r["wall"]
    to_gdu = wall["tindlewick"] / wall["gdu -npc"]
    to_walk = wall["tindlewick"] / wall["bare walk"]
    if r["label"] == "/usr":
        verdict = f"(target <= 1.3x walk, <= 0.57x gdu): {'met' if to_walk <= 1.3 and to_gdu <= 0.57 else 'NOT met'}"
    else:
        verdict = f"(target <= 1.5x walk): {'met' if to_walk <= 1.5 else 'NOT met'}"
    print(f"  {r['label']:<13} tindlewick {wall['tindlewick']:.2f} s, walk {wall['bare walk']:.2f} s, "
          f"gdu {wall['gdu -npc']:.2f} s; scan/walk {to_walk:.2f}x, scan/gdu {to_gdu:.2f}x {verdict}; "
          f"peak {r['rss']['tindlewick']:.0f} MiB (gdu {r['rss']['gdu -npc']:.0f} MiB)")
if len(trees) >= 2:
    small, large = trees[0], trees[-1]
    for name in ("tindlewick", "gdu -npc", "bare walk"):
        a = small["wall"][name] / small["entries"] * 1e6
        b = large["wall"][name] / large["entries"] * 1e6
        print(f"  cost per entry, {name:<10}: {a:.2f} us at {small['label']}, {b:.2f} us at {large['label']} "
              f"({(b / a - 1) * 100:+.0f}%)" + (" (target within 25%)" if name == "tindlewick" else ""))
million = [r for r in trees if r["entries"] >= 1_000_000]
if million:
    first = million[0]
    peak = first["rss"]["tindlewick"]
    print(f"  peak memory at {first['label']}: {peak:.0f} MiB (target <= 64 MiB): {'met' if peak <= 64 else 'NOT met'}")
    if len(million) >= 2:
        last = million[-1]
        growth = (last["rss"]["tindlewick"] - peak) * 1024 * 1024 / (last["entries"] - first["entries"])
        print(f"  peak memory growth from {first['label']} to {last['label']}: {growth:.1f} bytes an entry "
              f"(target < 32): {'met' if growth < 32 else 'NOT met'}")
PY
echo "scan_bench: load average at end $(cut -d' ' -f1-3 /proc/loadavg)"

# Correctness on /usr: the root's counted bytes are du's figure without the folders' own blocks, and
# the entry count is what find prints.
INDEX="$WORK/usr-check.sqlite"
"$SCAN" /usr "$INDEX" >/dev/null 2>&1
read -r ENTRIES TOTAL < <(sqlite3 -separator ' ' "$INDEX" "SELECT entry_count, total_alloc FROM scan")
DU_BYTES="$(du -s --block-size=1 /usr | cut -f1)"
DIR_BYTES="$(find /usr -xdev -type d -printf '%b\n' | awk '{s += $1} END {printf "%d", s * 512}')"
FIND_COUNT="$(find /usr -xdev -printf 'x\n' | wc -l)"
echo
echo "/usr check: scanner total_alloc $TOTAL, du -s --block-size=1 minus folder blocks $((DU_BYTES - DIR_BYTES)) ($DU_BYTES - $DIR_BYTES)"
echo "/usr check: scanner entry_count $ENTRIES, find /usr -xdev entries $FIND_COUNT"
if [ "$TOTAL" = "$((DU_BYTES - DIR_BYTES))" ] && [ "$ENTRIES" = "$FIND_COUNT" ]; then
  echo "/usr check: OK"
else
  echo "/usr check: MISMATCH"
fi
