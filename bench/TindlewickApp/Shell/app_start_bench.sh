#!/usr/bin/env bash
# The main program's start and the GUI thread under load:
#  1. a scan of a 1,000,000-entry make-tree tree through the model, then the analyses (suggestions, biggest
#     files, reconciliation, old files, duplicates): longest gap of a 10 ms GUI heartbeat, target under 50 ms
#     (a gap of 10 ms is no stall at all);
#  2. start to first frame over that index (process start, preferences, model, main window, loadExisting()),
#     target under 500 ms, of which the GUI-thread part of loadExisting() under 150 ms. Median of 5 starts.
# Everything lives in a fresh folder from mktemp (HOME and the XDG folders too), removed at the end.
# Environment: BUILD (default ./build), MAKE_TREE (default ../shared/tools/make-tree beside the repository),
# APP_START_BENCH_ENTRIES (default 1000000).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)"
BUILD="${BUILD:-$ROOT/build}"
MAKE_TREE="${MAKE_TREE:-$ROOT/../shared/tools/make-tree}"
ENTRIES="${APP_START_BENCH_ENTRIES:-1000000}"
BIN="$BUILD/bench/app_start_bench"
[ -x "$BIN" ] || { echo "app_start_bench: $BIN is not built"; exit 1; }
[ -f "$MAKE_TREE" ] || { echo "app_start_bench: $MAKE_TREE not found (set MAKE_TREE)"; exit 1; }

WORK="$(mktemp -d /tmp/tindlewick-app-start-bench.XXXXXX)"
trap 'rm -rf "$WORK"' EXIT
mkdir -p "$WORK/home" "$WORK/data" "$WORK/config" "$WORK/cache"
export HOME="$WORK/home" XDG_DATA_HOME="$WORK/data" XDG_CONFIG_HOME="$WORK/config" XDG_CACHE_HOME="$WORK/cache"
# No session bus: the model's signals and the login item stay off the user's desktop.
export DBUS_SESSION_BUS_ADDRESS="unix:path=$WORK/no-bus"
export QT_QPA_PLATFORM=offscreen

echo "app_start_bench: building a $ENTRIES-entry tree with make-tree..."
# Inside the home folder, so the duplicate search and the biggest files have the user's content to read.
python3 "$MAKE_TREE" "$HOME/tree" --entries "$ENTRIES" > "$WORK/tree.json"
echo "app_start_bench: $(nproc) CPUs, load $(cut -d' ' -f1-3 /proc/loadavg); tree $(cat "$WORK/tree.json")"

verdict() { # value limit label
  python3 -c "import sys; v, l = float(sys.argv[1]), float(sys.argv[2]); print(f'  {sys.argv[3]}: {v:.1f} ms, target under {l:g} ms: ' + ('met' if v < l else 'NOT met'))" "$@"
}
value() { awk -v k="$1" '$1 == k {print $2}'; }

echo "== GUI thread while the tree is scanned and analysed"
STALL="$("$BIN" stall "$HOME/tree")"
echo "$STALL" | sed 's/^/  /'
verdict "$(echo "$STALL" | value longest_gui_gap_ms)" 50 "longest heartbeat gap"

echo "== start to first frame with that index"
FRAMES=(); LOADS=()
for i in 1 2 3 4 5; do
  START="$("$BIN" start)"
  FRAMES+=("$(echo "$START" | value start_to_first_frame_ms)")
  LOADS+=("$(echo "$START" | value load_existing_gui_ms)")
done
echo "  index entries $(echo "$START" | value index_entries); first frame ${FRAMES[*]} ms; loadExisting ${LOADS[*]} ms"
median() { printf '%s\n' "$@" | sort -n | sed -n 3p; }
verdict "$(median "${FRAMES[@]}")" 500 "start to first frame, median"
verdict "$(median "${LOADS[@]}")" 150 "loadExisting() on the GUI thread, median"
echo "app_start_bench: load at the end $(cut -d' ' -f1-3 /proc/loadavg)"
