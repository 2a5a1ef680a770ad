#!/usr/bin/env bash
# Application model benchmarks (GUI-thread work of the model):
#  1. navigateTo a folder of 3,000 children in a 1,000,000-entry make-tree index (target under 30 ms);
#  2. refreshVolume() with a 100,000-line audit log and 1,000 items in the Trash (target under 10 ms),
#     and after each 10-record append (target under 50 ms);
#  3. last keystroke to published hits of the name search on that index (target under 400 ms, the 200 ms
#     wait included), with no gap over 16 ms in a 1 ms GUI heartbeat meanwhile;
#  4. hostile files in the data folders (an audit log with a 1 GiB line, recently-used.xbel as a FIFO): the
#     reads the model's start hands to the runner, its history and old-files search, with no gap over 50 ms
#     in a 1 ms GUI heartbeat until all are published (median of 5 rounds, beside control rounds without the
#     huge line; APP_MODEL_BENCH_HOSTILE_GIB sets its size).
# Everything lives in a fresh folder from mktemp (HOME and the XDG folders too), removed at the end.
# Environment: BUILD (build folder, default ./build), MAKE_TREE (default ../shared/tools/make-tree beside
# the repository), APP_MODEL_BENCH_ENTRIES (default 1000000).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)"
BUILD="${BUILD:-$ROOT/build}"
MAKE_TREE="${MAKE_TREE:-$ROOT/../shared/tools/make-tree}"
ENTRIES="${APP_MODEL_BENCH_ENTRIES:-1000000}"
BIN="$BUILD/bench/app_model_bench"
[ -x "$BIN" ] || { echo "app_model_bench: $BIN is not built"; exit 1; }
[ -f "$MAKE_TREE" ] || { echo "app_model_bench: $MAKE_TREE not found (set MAKE_TREE)"; exit 1; }

WORK="$(mktemp -d /tmp/tindlewick-app-model-bench.XXXXXX)"
trap 'rm -rf "$WORK"' EXIT
mkdir -p "$WORK/home" "$WORK/data" "$WORK/config" "$WORK/cache"
export HOME="$WORK/home" XDG_DATA_HOME="$WORK/data" XDG_CONFIG_HOME="$WORK/config" XDG_CACHE_HOME="$WORK/cache"
# No session bus: the model's signals and login-item checks stay off the user's desktop.
export DBUS_SESSION_BUS_ADDRESS="unix:path=$WORK/no-bus"

echo "app_model_bench: building a $ENTRIES-entry tree with make-tree..."
python3 "$MAKE_TREE" "$WORK/tree" --entries "$ENTRIES" > "$WORK/tree.json"
mkdir "$WORK/tree/wide"
python3 - "$WORK/tree/wide" <<'PY'
import os, sys
for i in range(3000):
    with open(os.path.join(sys.argv[1], f"w{i:05d}.dat"), "wb") as f:
        f.write(b"x" * (i % 5000 + 1))
PY
"$BIN" scan "$WORK/tree" "$WORK/index.sqlite" | sed 's/^/  /'
echo "app_model_bench: $(nproc) CPUs, load $(cut -d' ' -f1-3 /proc/loadavg); tree $(cat "$WORK/tree.json")"

verdict() { # value limit label
  python3 -c "import sys; v, l = float(sys.argv[1]), float(sys.argv[2]); print(f'  {sys.argv[3]}: {v:.2f} ms, target under {l:g} ms: ' + ('met' if v < l else 'NOT met'))" "$@"
}
value() { awk -v k="$1" '$1 == k {print $2}'; }

echo "== navigateTo a folder of 3,000 children"
NAV="$("$BIN" navigate "$WORK/index.sqlite" "$WORK/tree/wide")"
echo "$NAV" | sed 's/^/  /'
verdict "$(echo "$NAV" | value navigate_ms_median)" 30 "navigate median"

echo "== refreshVolume() with a 100,000-line audit log and 1,000 Trash items"
VOL="$("$BIN" volume 100000 1000)"
echo "$VOL" | sed 's/^/  /'
verdict "$(echo "$VOL" | value refresh_ms_median)" 10 "refresh median"
verdict "$(echo "$VOL" | value refresh_after_append_ms_max)" 50 "refresh after a 10-record append, worst"

echo "== name search, typed one character every 80 ms"
SEARCH="$("$BIN" search "$WORK/index.sqlite" f000 node_modules zzzq w0299)"
echo "$SEARCH" | sed 's/^/  /'
echo "$SEARCH" | python3 -c "$(cat <<'PY'
import re, sys
for line in sys.stdin:
    m = re.search(r"keystroke_to_hits_ms ([0-9.]+) longest_gui_gap_ms ([0-9.]+)", line)
    if m:
        t, g = float(m.group(1)), float(m.group(2))
        name = line.split(":")[0]
        print(f"  {name}: {t:.0f} ms, target under 400 ms: {'met' if t < 400 else 'NOT met'};"
              f" longest gap {g:.1f} ms, target at most 16 ms: {'met' if g <= 16 else 'NOT met'}")
PY
)"
echo "== hostile files: an audit log with a ${APP_MODEL_BENCH_HOSTILE_GIB:-1} GiB line, recently-used.xbel as a FIFO"
echo "   (5 rounds, each beside a control round with an empty line in place of the huge one, in alternating order)"
hostile_round() { # gib
  rm -rf "$WORK/hostile" && mkdir -p "$WORK/hostile/home" "$WORK/hostile/data" "$WORK/hostile/config"
  HOME="$WORK/hostile/home" XDG_DATA_HOME="$WORK/hostile/data" XDG_CONFIG_HOME="$WORK/hostile/config" \
    "$BIN" hostile "$1" | value hostile_longest_gui_gap_ms
}
GAPS_HOSTILE=() GAPS_CONTROL=()
for round in 1 2 3 4 5; do
  if [ $((round % 2)) -eq 1 ]; then
    GAPS_HOSTILE+=("$(hostile_round "${APP_MODEL_BENCH_HOSTILE_GIB:-1}")"); GAPS_CONTROL+=("$(hostile_round 0)")
  else
    GAPS_CONTROL+=("$(hostile_round 0)"); GAPS_HOSTILE+=("$(hostile_round "${APP_MODEL_BENCH_HOSTILE_GIB:-1}")")
  fi
done
median() { printf '%s\n' "$@" | sort -g | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }
echo "  longest GUI gap per round, hostile: ${GAPS_HOSTILE[*]} ms; control: ${GAPS_CONTROL[*]} ms"
verdict "$(median "${GAPS_HOSTILE[@]}")" 50 "longest GUI gap with hostile files, median"
verdict "$(median "${GAPS_CONTROL[@]}")" 50 "the same without them (control), median"
echo "app_model_bench: load at the end $(cut -d' ' -f1-3 /proc/loadavg)"
