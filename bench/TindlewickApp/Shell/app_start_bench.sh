#!/usr/bin/env bash
# The main program's start as the user sees it, and its GUI thread under load:
#  1. a scan of a 1,000,000-entry make-tree tree through the model, then the analyses (suggestions, biggest
#     files, reconciliation, old files, duplicates): longest gap of a 10 ms GUI heartbeat, target under 50 ms
#     (a gap of 10 ms is no stall at all). APP_START_BENCH_STALL=0 only scans (no heartbeat, no analyses).
#  2. the GUI-thread part of loadExisting() over that index, before the window is made as the program does it
#     (a clock on the GUI thread, offscreen), target under 150 ms, and the making of the window with the
#     explorer that follows it. Median of 5.
#  3. the start before the window, on the same display: the time from exec to the top of main, and from there
#     to the application made, of the real `tindlewick` and the plain Qt window below (their start-trace marks,
#     processes started in alternating order and ended at the second mark). Medians with quartiles.
#  4. the start on screen: on a display of its own (Xvfb, no window manager), the real `tindlewick` and, as the
#     floor, a plain Qt window of the same size (plain_window_bench) are started as whole processes, round by
#     round in alternating order, while the root window is read back from the X server (RGB only, after each of
#     its damage reports, through shared memory: ScreenWatch.h). With an
#     index the program opens on the explorer: the treemap on the left, the side pane on its Home tab, whose
#     ring sweeps up to the disk's use. Figures from process start: the first visible change; the filled
#     explorer (the treemap's part of the screen equal to its final picture); the window complete (every
#     later frame holds 99 % of its final pixels: everything but a small animation); and the settled frame
#     (the whole window equal to the final picture once it stops changing, so Home's ring has settled). And in
#     every frame from the first on, whether the treemap or the side pane showed empty (less than a quarter
#     of the detail, the text and the lines, of its final picture). Medians over the rounds, with their spread,
#     and each figure as a ratio of the plain window's within each round (the two programs of a round ran
#     back to back under nearly the same load). Targets, as ratios within the rounds (medians): the first
#     frame within 1.5x the plain window's, the window complete within 1.6x and the filled explorer within 2x
#     the plain window's complete frame; no frame with an empty pane in any round. The final pictures land in
#     the build's screenshots/ folder.
# Everything lives in a fresh folder from mktemp (HOME and the XDG folders too), removed at the end.
# Environment: BUILD (default ./build), MAKE_TREE (default ../shared/tools/make-tree beside the repository),
# APP_START_BENCH_ENTRIES (default 1000000), APP_START_BENCH_ROUNDS (default 11), APP_START_BENCH_STALL (default 1),
# APP_START_BENCH_TRACE_RUNS (default 21), APP_START_BENCH_WORK (a folder kept between runs, whose tree is reused).
# Developer switches: APP_START_BENCH_BASE (another build's `tindlewick`, for instance of the base commit: each round
# of part 4 starts it too, in turn with the others, and its figures and ratios are given beside this build's);
# APP_START_BENCH_ONLY_SCREEN=1 (parts 2 and 3 are left out); APP_START_BENCH_SCAN_ROOT=/ (the index is a scan of
# the whole disk, as the program makes it, instead of the tree: the start then also gathers the volume's breakdown,
# which only a scan of / has; no tree is made); APP_START_BENCH_KEEP_INDEX=1 (with APP_START_BENCH_WORK: the index
# an earlier run left there is used again, not scanned anew).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)"
if [ -z "${APP_START_BENCH_ON_XVFB:-}" ]; then
  export APP_START_BENCH_ON_XVFB=1
  exec "$ROOT/tests/TestSupport/with-xvfb" 1440x900 -- "$0" "$@"
fi
BUILD="${BUILD:-$ROOT/build}"
MAKE_TREE="${MAKE_TREE:-$ROOT/../shared/tools/make-tree}"
# From a git worktree elsewhere: beside the main checkout.
if [ ! -f "$MAKE_TREE" ] && COMMON="$(git -C "$ROOT" rev-parse --path-format=absolute --git-common-dir 2>/dev/null)"; then
  [ -f "$COMMON/../../shared/tools/make-tree" ] && MAKE_TREE="$COMMON/../../shared/tools/make-tree"
fi
ENTRIES="${APP_START_BENCH_ENTRIES:-1000000}"
ROUNDS="${APP_START_BENCH_ROUNDS:-11}"
TRACE_RUNS="${APP_START_BENCH_TRACE_RUNS:-21}"
BIN="$BUILD/bench/app_start_bench"
PLAIN="$BUILD/bench/plain_window_bench"
APP="$BUILD/bin/tindlewick"
BASE="${APP_START_BENCH_BASE:-}"
for f in "$BIN" "$PLAIN" "$APP" ${BASE:+"$BASE"}; do [ -x "$f" ] || { echo "app_start_bench: $f is not built"; exit 1; }; done
[ -f "$MAKE_TREE" ] || { echo "app_start_bench: $MAKE_TREE not found (set MAKE_TREE)"; exit 1; }

# APP_START_BENCH_WORK names a folder to keep (and reuse the tree of) instead of a fresh one removed at the end.
if [ -n "${APP_START_BENCH_WORK:-}" ]; then
  WORK="$APP_START_BENCH_WORK"
  mkdir -p "$WORK"
else
  WORK="$(mktemp -d /tmp/tindlewick-app-start-bench.XXXXXX)"
  trap 'rm -rf "$WORK"' EXIT
fi
mkdir -p "$WORK/home" "$WORK/data" "$WORK/config" "$WORK/cache" "$WORK/runtime" "$BUILD/screenshots"
chmod 700 "$WORK/runtime"
export HOME="$WORK/home" XDG_DATA_HOME="$WORK/data" XDG_CONFIG_HOME="$WORK/config" XDG_CACHE_HOME="$WORK/cache"
export XDG_RUNTIME_DIR="$WORK/runtime"
# No session bus: the model's signals and the login item stay off the user's desktop.
export DBUS_SESSION_BUS_ADDRESS="unix:path=$WORK/no-bus"

SCANNED="$HOME/tree"
if [ -n "${APP_START_BENCH_SCAN_ROOT:-}" ]; then
  SCANNED="$APP_START_BENCH_SCAN_ROOT"
  echo "app_start_bench: the index is a scan of $SCANNED"
elif [ -d "$HOME/tree" ] && [ -f "$WORK/tree.json" ]; then
  echo "app_start_bench: reusing the tree in $HOME/tree"
else
  echo "app_start_bench: building a $ENTRIES-entry tree with make-tree..."
  # Inside the home folder, so the duplicate search and the biggest files have the user's content to read.
  python3 "$MAKE_TREE" "$HOME/tree" --entries "$ENTRIES" > "$WORK/tree.json"
fi
echo "app_start_bench: $(nproc) CPUs, load $(cut -d' ' -f1-3 /proc/loadavg); tree $(cat "$WORK/tree.json" 2>/dev/null || echo "$SCANNED")"

verdict() { # value limit label
  python3 -c "import sys; v, l = float(sys.argv[1]), float(sys.argv[2]); print(f'  {sys.argv[3]}: {v:.1f} ms, target under {l:g} ms: ' + ('met' if v < l else 'NOT met'))" "$@"
}
value() { awk -v k="$1" '$1 == k {print $2}'; }
median() { printf '%s\n' "$@" | sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

if [ "${APP_START_BENCH_STALL:-1}" = 1 ]; then
  echo "== GUI thread while the tree is scanned and analysed"
  STALL="$(QT_QPA_PLATFORM=offscreen "$BIN" stall "$SCANNED")"
  echo "$STALL" | sed 's/^/  /'
  verdict "$(echo "$STALL" | value longest_gui_gap_ms)" 50 "longest heartbeat gap"
elif [ "${APP_START_BENCH_KEEP_INDEX:-0}" = 1 ] && [ -n "${APP_START_BENCH_WORK:-}" ] && [ -f "$XDG_DATA_HOME/Tindlewick/scan.sqlite" ]; then
  echo "== the index: the one left by an earlier run, used again"
else
  echo "== the index (scan only)"
  QT_QPA_PLATFORM=offscreen "$BIN" prepare "$SCANNED" | sed 's/^/  /'
fi

if [ "${APP_START_BENCH_ONLY_SCREEN:-0}" != 1 ]; then
echo "== GUI-thread part of loadExisting() with that index (a clock, not a screen figure)"
LOADS=(); MADE=()
for i in 1 2 3 4 5; do
  LOAD="$(QT_QPA_PLATFORM=offscreen "$BIN" load 2>/dev/null)"
  LOADS+=("$(echo "$LOAD" | value load_existing_gui_ms)"); MADE+=("$(echo "$LOAD" | value window_made_ms)")
done
echo "  index entries $(echo "$LOAD" | value index_entries); loadExisting ${LOADS[*]} ms; then the window made ${MADE[*]} ms"
verdict "$(median "${LOADS[@]}")" 150 "loadExisting() on the GUI thread, median"

fi

export QT_QPA_PLATFORM=xcb
if [ "${APP_START_BENCH_ONLY_SCREEN:-0}" != 1 ]; then
echo "== from exec to main, and from main to the application made (start-trace marks, $TRACE_RUNS runs each, interleaved)"
# Each program is started through a shell that reads the clock and execs it, so the first mark counts from the
# exec; it is ended once the application is made. Clocks in the two processes, not screen figures.
python3 - "$TRACE_RUNS" "$PLAIN" "$APP" <<'PY'
import statistics, subprocess, sys
runs = int(sys.argv[1])
programs = {'plain Qt window': [sys.argv[2], '1280x820'], 'tindlewick': [sys.argv[3]]}
marks = {name: {'main': [], 'application': []} for name in programs}
for r in range(runs):
    for name in (list(programs) if r % 2 == 0 else list(programs)[::-1]):
        p = subprocess.Popen(['bash', '-c', 'export TINDLEWICK_START_TRACE="${EPOCHREALTIME/./}000"; exec "$@"', 'start']
                             + programs[name], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        seen = {}
        for line in p.stderr:
            fields = line.split()
            if len(fields) == 3 and fields[0] == 'start-trace':
                seen[fields[1]] = float(fields[2])
                if fields[1] == 'application': break
        p.kill()
        p.wait()
        if 'main' not in seen or 'application' not in seen:
            sys.exit(f"  {name} printed no start-trace marks")
        marks[name]['main'].append(seen['main'])
        marks[name]['application'].append(seen['application'] - seen['main'])
def spread(values):
    v = sorted(values)
    return f"{statistics.median(v):.1f} ms (quartiles {v[len(v) // 4]:.1f}-{v[(3 * len(v)) // 4]:.1f})"
for name, m in marks.items():
    print(f"  {name}: exec to main {spread(m['main'])}; main to the application made {spread(m['application'])}")
PY
fi

echo "== start on screen (X read-back on $DISPLAY, $ROUNDS rounds, plain Qt window as the floor)"
P_FIRST=(); P_DONE=(); A_FIRST=(); A_FILLED=(); A_NEARLY=(); A_DONE=(); POLLS=(); EMPTY=()
# Parts of the 1280 x 820 window at the screen's top left corner: the treemap's card below the top bar, left
# of the side pane ("explorer", whose complete frame is the filled explorer); the treemap's drawing area inside
# it and the side pane's screen card, each watched for a frame in which it shows empty.
EXPLORER_PART="explorer=24,150,720,640"
WATCHED_PARTS=(treemap=30,130,700,590 side=800,180,420,590)
EMPTY_SHARE=0.25
measure() { # label png program...
  local label="$1" png="$2"; shift 2
  local out parts=(--part "$EXPLORER_PART")
  for part in "${WATCHED_PARTS[@]}"; do parts+=(--part "$part"); done
  if ! out="$("$BIN" screen --png "$png" --log "$WORK/$label.log" "${parts[@]}" -- "$@")"; then
    echo "  $label: the screen did not settle; its output:"; echo "$out" | sed 's/^/    /'; tail -5 "$WORK/$label.log"; exit 1
  fi
  echo "$out"
}
B_FIRST=(); B_FILLED=(); B_NEARLY=(); B_DONE=()
take() { # who (app or base): its figures to A_* or B_*, its empty panes to EMPTY
  local who="$1" png="$BUILD/screenshots/app_start_bench-tindlewick.png" program="$APP" p=A
  if [ "$who" = base ]; then png="$BUILD/screenshots/app_start_bench-base.png"; program="$BASE"; p=B; fi
  local -n first="${p}_FIRST" nearly="${p}_NEARLY" done_="${p}_DONE" filled="${p}_FILLED"
  OUT="$(measure "$who" "$png" "$program")"
  first+=("$(echo "$OUT" | value first_change_ms)"); nearly+=("$(echo "$OUT" | value nearly_complete_ms)")
  done_+=("$(echo "$OUT" | value complete_ms)"); filled+=("$(echo "$OUT" | value part_explorer_complete_ms)")
  local empties="" part name share at
  for part in "${WATCHED_PARTS[@]}"; do
    name="${part%%=*}"; share="$(echo "$OUT" | value "part_${name}_least_detail")"
    at="$(echo "$OUT" | value "part_${name}_least_detail_ms")"
    [ "$who" = app ] && LEAST="${LEAST:-}${LEAST:+, }$name $share"
    if python3 -c "import sys; sys.exit(0 if float(sys.argv[1]) < float(sys.argv[2]) else 1)" "$share" "$EMPTY_SHARE"; then
      empties="$empties $name (at $at ms, $share of its final detail)"
    fi
  done
  if [ -n "$empties" ]; then EMPTY+=("round $round${BASE:+ ($who)}:$empties"); fi
}
for round in $(seq 1 "$ROUNDS"); do
  if [ -n "$BASE" ]; then
    # The six orders of the three in turn: each program as often first, second and third, before and after each other.
    ORDERS=("plain app base" "app base plain" "base plain app" "app plain base" "plain base app" "base app plain")
    read -r -a order <<< "${ORDERS[$(((round - 1) % 6))]}"
  else
    order=(plain app); [ $((round % 2)) = 0 ] && order=(app plain)
  fi
  for who in "${order[@]}"; do
    if [ "$who" = plain ]; then
      OUT="$(measure plain "$BUILD/screenshots/app_start_bench-plain.png" "$PLAIN" 1280x820)"
      P_FIRST+=("$(echo "$OUT" | value first_change_ms)"); P_DONE+=("$(echo "$OUT" | value complete_ms)")
    else
      take "$who"
    fi
    POLLS+=("$(echo "$OUT" | value poll_median_ms)")
  done
  BASE_LINE=""
  [ -n "$BASE" ] && BASE_LINE="; base ${B_FIRST[-1]} / ${B_FILLED[-1]} / ${B_NEARLY[-1]} / ${B_DONE[-1]} ms"
  echo "  round $round: plain ${P_FIRST[-1]} / ${P_DONE[-1]} ms; tindlewick ${A_FIRST[-1]} / ${A_FILLED[-1]} / ${A_NEARLY[-1]} / ${A_DONE[-1]} ms$BASE_LINE (first / [explorer filled / complete 99 % /] settled); least detail in a frame: $LEAST; order ${order[*]}; load $(cut -d' ' -f1 /proc/loadavg)"
  LEAST=""
done
PF="$(median "${P_FIRST[@]}")"; PD="$(median "${P_DONE[@]}")"
AF="$(median "${A_FIRST[@]}")"; AE="$(median "${A_FILLED[@]}")"; AN="$(median "${A_NEARLY[@]}")"; AD="$(median "${A_DONE[@]}")"
if [ "$(echo "$OUT" | value read_back)" = damage ]; then
  echo "  read-backs follow the X server's damage reports (through shared memory); median time between two: $(median "${POLLS[@]}") ms"
else
  echo "  read-backs in a tight loop, median period $(median "${POLLS[@]}") ms (a change is seen at most that late)"
fi
python3 - "$PF" "$PD" "$AF" "$AE" "$AN" "$AD" "${P_FIRST[*]}" "${P_DONE[*]}" "${A_FIRST[*]}" "${A_FILLED[*]}" "${A_NEARLY[*]}" "${A_DONE[*]}" \
  "${B_FIRST[*]}" "${B_FILLED[*]}" "${B_NEARLY[*]}" "${B_DONE[*]}" <<'PY'
import sys
pf, pd, af, ae, an, ad = map(float, sys.argv[1:7])
plain_first, plain_done, app_first, app_filled, app_nearly, app_done = ([float(v) for v in a.split()] for a in sys.argv[7:13])
def ok(v, limit): return 'met' if v <= limit else 'NOT met'
def quartiles(values):
    v = sorted(values)
    def at(q):  # linear interpolation between the closest ranks
        x = q * (len(v) - 1)
        i = int(x)
        return v[i] + (v[min(i + 1, len(v) - 1)] - v[i]) * (x - i)
    return at(0.25), at(0.5), at(0.75)
def spread(label, values, unit=' ms'):
    q1, q2, q3 = quartiles(values)
    d = 2 if unit == 'x' else 1
    return f"{label} {q2:.{d}f}{unit} (quartiles {q1:.{d}f}-{q3:.{d}f}, range {min(values):.{d}f}-{max(values):.{d}f})"
print(f"  plain Qt window (floor): first visible change {pf:.1f} ms, complete {pd:.1f} ms (medians)")
print(f"  tindlewick: first visible change {af:.1f} ms, explorer filled {ae:.1f} ms, complete (99 % of its final pixels) "
      f"{an:.1f} ms, settled with Home's ring still {ad:.1f} ms (medians)")
print("  spread over the rounds: " + spread("plain first", plain_first) + "; " + spread("tindlewick first", app_first))
# The two programs of a round ran back to back, under nearly the same load: the ratio within each round drifts
# less with the machine's load than the ratio of the two medians. The targets are judged on these.
ratios = {
    'first frame': ([a / p for a, p in zip(app_first, plain_first)], 1.5, "the plain window's first frame"),
    'window complete (99 % of its final pixels)': ([a / p for a, p in zip(app_nearly, plain_done)], 1.6,
                                                   "the plain window's complete frame"),
    'explorer filled': ([a / p for a, p in zip(app_filled, plain_done)], 2.0, "the plain window's complete frame"),
}
for label, (values, limit, of) in ratios.items():
    median = quartiles(values)[1]
    print(f"  {label}: {spread('within each round', values, 'x')} of {of}, target within {limit:g}x: {ok(median, limit)}")
settled = [a / p for a, p in zip(app_done, plain_done)]
print(f"  settled, Home's ring still: {spread('within each round', settled, 'x')} (no target)")
# The base build (APP_START_BENCH_BASE), when given: the same figures, and this build's over the base's per round.
base_first, base_filled, base_nearly, base_done = ([float(v) for v in a.split()] for a in sys.argv[13:17])
if base_first:
    print(f"  base: {spread('first', base_first)}; {spread('complete 99 %', base_nearly)}; "
          f"{spread('explorer filled', base_filled)}")
    print(f"  tindlewick: {spread('first', app_first)}; {spread('complete 99 %', app_nearly)}; "
          f"{spread('explorer filled', app_filled)}")
    for label, new, old, plain in (('first frame', app_first, base_first, plain_first),
                                   ('window complete (99 %)', app_nearly, base_nearly, plain_done),
                                   ('explorer filled', app_filled, base_filled, plain_done)):
        print(f"  {label} over the plain window's: base {spread('', [b / p for b, p in zip(old, plain)], 'x')}; "
              f"tindlewick {spread('', [a / p for a, p in zip(new, plain)], 'x')}; "
              f"tindlewick over base {spread('', [a / b for a, b in zip(new, old)], 'x')}")
PY
if [ "${#EMPTY[@]}" = 0 ]; then
  echo "  an empty pane (under $EMPTY_SHARE of its final detail) in any frame of any round: none seen: met"
else
  echo "  an empty pane (under $EMPTY_SHARE of its final detail) in a frame: NOT met"
  printf '    %s\n' "${EMPTY[@]}"
fi
echo "  final pictures: $BUILD/screenshots/app_start_bench-tindlewick.png, app_start_bench-plain.png"
echo "app_start_bench: load at the end $(cut -d' ' -f1-3 /proc/loadavg)"
