#!/usr/bin/env bash
# Cleanup through the application model, over a 1,000,000-entry make-tree index:
#  1. no GUI stall over 16 ms (longest gap of a 1 ms heartbeat) while 1,000 items are planned;
#  2. a 1,000-item run's completion applied on the GUI thread under 50 ms;
#  3. undoBatch of those 1,000 items: its message under 300 ms, and no GUI stall over 50 ms meanwhile;
#  4. buildHistory of a 100,000-line audit log under 300 ms.
# Everything lives in a fresh folder from mktemp (HOME and the XDG folders too), removed at the end.
# Environment: BUILD (default ./build), MAKE_TREE (default ../shared/tools/make-tree beside the repository),
# CLEANUP_BENCH_ENTRIES (default 1000000).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)"
BUILD="${BUILD:-$ROOT/build}"
MAKE_TREE="${MAKE_TREE:-$ROOT/../shared/tools/make-tree}"
ENTRIES="${CLEANUP_BENCH_ENTRIES:-1000000}"
BIN="$BUILD/bench/cleanup_model_bench"
[ -x "$BIN" ] || { echo "cleanup_model_bench: $BIN is not built"; exit 1; }
[ -f "$MAKE_TREE" ] || { echo "cleanup_model_bench: $MAKE_TREE not found (set MAKE_TREE)"; exit 1; }

WORK="$(mktemp -d /tmp/tindlewick-cleanup-bench.XXXXXX)"
trap 'rm -rf "$WORK"' EXIT
mkdir -p "$WORK/home" "$WORK/data/Tindlewick" "$WORK/config" "$WORK/cache"
export HOME="$WORK/home" XDG_DATA_HOME="$WORK/data" XDG_CONFIG_HOME="$WORK/config" XDG_CACHE_HOME="$WORK/cache"
export DBUS_SESSION_BUS_ADDRESS="unix:path=$WORK/no-bus" QT_QPA_PLATFORM=offscreen
# The user's rule that makes ~/junk safe to clean.
echo '[{"id":"junk","name":"Junk","description":"Bench junk.","tier":"safe","paths":["~/junk"],"group":"Junk"}]' \
  > "$WORK/data/Tindlewick/rules.json"

echo "cleanup_model_bench: building a $ENTRIES-entry tree with make-tree..."
python3 "$MAKE_TREE" "$HOME/tree" --entries "$ENTRIES" > "$WORK/tree.json"
python3 - "$HOME/junk" <<'PY'
import os, sys
os.makedirs(sys.argv[1])
for i in range(1000):
    with open(os.path.join(sys.argv[1], f"j{i:04d}.tmp"), "wb") as f:
        f.write(b"x" * (i % 4000 + 1))
PY
echo "cleanup_model_bench: $(nproc) CPUs, load $(cut -d' ' -f1-3 /proc/loadavg); tree $(cat "$WORK/tree.json")"

verdict() { # value limit label
  python3 -c "import sys; v, l = float(sys.argv[1]), float(sys.argv[2]); print(f'  {sys.argv[3]}: {v:.1f} ms, target under {l:g} ms: ' + ('met' if v < l else 'NOT met'))" "$@"
}
value() { awk -v k="$1" '$1 == k {print $2}'; }

echo "== plan, run and undo 1,000 items"
RUN="$("$BIN" run "$HOME" "$WORK/index.sqlite" 1000)"
echo "$RUN" | sed 's/^/  /'
verdict "$(echo "$RUN" | value planning_longest_gui_gap_ms)" 16.001 "longest GUI gap while planning"
verdict "$(echo "$RUN" | value completion_ms)" 50 "completion on the GUI thread"
verdict "$(echo "$RUN" | value undo_ms)" 300 "undoBatch, to its message"
verdict "$(echo "$RUN" | value undo_longest_gui_gap_ms)" 50 "longest GUI gap while undoing"

echo "== buildHistory of a 100,000-line audit log"
rm -f "$XDG_DATA_HOME/Tindlewick/audit.jsonl"
HIST="$("$BIN" history 100000)"
echo "$HIST" | sed 's/^/  /'
verdict "$(echo "$HIST" | value history_cold_ms)" 300 "buildHistory, first read of the log"
verdict "$(echo "$HIST" | value history_warm_ms)" 300 "buildHistory, log read before"
echo "cleanup_model_bench: load at the end $(cut -d' ' -f1-3 /proc/loadavg)"
