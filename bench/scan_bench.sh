#!/usr/bin/env bash
# Scanner speed and memory beside gdu -npc and du -s, on /usr and on a 1,000,000-entry tree, warm cache,
# medians of several runs taken in turn; then the correctness check on /usr against du and find.
# Environment: BUILD (build folder, default ./build), SCAN_BENCH_RUNS (default 5),
# SCAN_BENCH_DIR (work folder, default /tmp/tindlewick-scan-bench).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${BUILD:-$ROOT/build}"
RUNS="${SCAN_BENCH_RUNS:-5}"
WORK="${SCAN_BENCH_DIR:-/tmp/tindlewick-scan-bench}"
SCAN="$BUILD/bench/scan_bench"
MAKE_TREE="$ROOT/../shared/tools/make-tree"
[ -x "$SCAN" ] || { echo "scan_bench: $SCAN is not built"; exit 1; }
mkdir -p "$WORK"

TREE="$WORK/tree-1m"
if [ ! -f "$WORK/tree-1m.json" ]; then
  [ -f "$MAKE_TREE" ] || { echo "scan_bench: $MAKE_TREE not found"; exit 1; }
  rm -rf "$TREE"
  echo "scan_bench: building the 1,000,000-entry tree in $TREE (once)..."
  python3 "$MAKE_TREE" "$TREE" --entries 1000000 > "$WORK/tree-1m.json.part"
  mv "$WORK/tree-1m.json.part" "$WORK/tree-1m.json"
fi

GDU="$(command -v gdu || true)"
echo "scan_bench: $(nproc) CPUs, $RUNS runs each, medians; peak memory is the largest resident size of any run"

# Runs each command RUNS times in turn (after one warm-up round) and prints median wall time and peak RSS.
python3 - "$RUNS" "$SCAN" "$WORK" "${GDU:-}" "$TREE" <<'PY'
import os, statistics, subprocess, sys, time
runs, scan, work, gdu, tree = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5]

def run(argv):
    t = time.monotonic()
    p = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(p.pid, 0)
    wall = time.monotonic() - t
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"scan_bench: {' '.join(argv)} failed")
    return wall, usage.ru_maxrss / 1024.0  # MiB

for label, root in (("/usr", "/usr"), ("1M tree", tree)):
    tools = {"scan_bench": [scan, root, os.path.join(work, "bench-index.sqlite")],
             "du -s": ["du", "-s", root]}
    if gdu:
        tools["gdu -npc"] = [gdu, "-npc", root]
    for argv in tools.values():
        run(argv)  # warm the cache
    results = {name: [] for name in tools}
    for _ in range(runs):
        for name, argv in tools.items():
            results[name].append(run(argv))
    med = {name: statistics.median(w for w, _ in r) for name, r in results.items()}
    peak = {name: max(m for _, m in r) for name, r in results.items()}
    print(f"\n{label}:")
    for name in tools:
        print(f"  {name:<11} median {med[name]:7.2f} s   peak {peak[name]:8.1f} MiB   runs: "
              + " ".join(f"{w:.2f}" for w, _ in results[name]))
    if "gdu -npc" in med:
        print(f"  ratio scan_bench / gdu -npc = {med['scan_bench'] / med['gdu -npc']:.2f} (target <= 2.0)")
    print(f"  ratio scan_bench / du -s    = {med['scan_bench'] / med['du -s']:.2f}")
    if label == "1M tree":
        print(f"  scan_bench peak memory {peak['scan_bench']:.1f} MiB (target < 150 MB)")
if not gdu:
    print("\nscan_bench: gdu is not installed (./dev bench installs it); no gdu comparison")
PY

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
rm -f "$INDEX" "$WORK/bench-index.sqlite"
