#!/usr/bin/env bash
# Interface kit benchmark: one 600 x 28 striped-bar frame painted into an image (a computation, target under
# 0.3 ms), four animated bars (processor time, target under 3 % of one core, on the offscreen platform and on
# Xvfb), and the gallery's start on screen: on an Xvfb of its own, the gallery (calm look) and, as the floor, a
# plain Qt window of the gallery's size are started as whole processes, round by round in alternating order,
# and read back from the X server (RGB only), medians of 5: the first visible change (target: under 300 ms).
# The gallery's animated bars never let the picture settle (it is watched for 3 s), so it has no complete frame
# here; the last time its picture came within 1% of the final one is printed beside it for what it is worth.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
if [ -z "${TINDLEWICK_BENCH_ON_XVFB:-}" ]; then
  export TINDLEWICK_BENCH_ON_XVFB=1
  exec "$ROOT/tests/TestSupport/with-xvfb" 1440x900 -- "$0" "$@"
fi
BUILD="${BUILD:-$ROOT/build}"
home="$(mktemp -d /tmp/tindlewick-kit-bench.XXXXXX)"
trap 'rm -rf "$home"' EXIT
# The gallery reads the look from the preferences: keep it away from the real ones.
export HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache"
export DBUS_SESSION_BUS_ADDRESS="unix:path=$home/no-bus"
echo "kit_bench: $(nproc) CPUs, load average: $(cat /proc/loadavg)"
echo "== computation and processor time (offscreen)"
QT_QPA_PLATFORM=offscreen "$BUILD/bench/kit_bench" stripes 5000
QT_QPA_PLATFORM=offscreen "$BUILD/bench/kit_bench" bars 10
echo "== processor time on X11 (Xvfb), window flushes included"
QT_QPA_PLATFORM=xcb "$BUILD/bench/kit_bench" bars 10

echo "== the gallery's start on screen (X read-back on $DISPLAY, plain Qt window of its size as the floor)"
export QT_QPA_PLATFORM=xcb
WATCH="$BUILD/bench/app_start_bench"
GALLERY="$BUILD/tests/TindlewickUI/kit_gallery"
PLAIN="$BUILD/bench/plain_window_bench"
value() { awk -v k="$1" '$1 == k {print $2}'; }
median() { printf '%s\n' "$@" | sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
GWATCH=(screen --settle-ms 800 --timeout-ms 3000 --unsettled-ok 1)
OUT="$("$WATCH" "${GWATCH[@]}" -- "$GALLERY" --calm)"
SIZE="$(echo "$OUT" | value final_box | awk -F'[,-]' '{print $3 - $1 "x" $4 - $2}')"
G_FIRST=(); G_DONE=(); P_FIRST=(); P_DONE=()
for round in 1 2 3 4 5; do
  order=(plain gallery); [ $((round % 2)) = 0 ] && order=(gallery plain)
  for who in "${order[@]}"; do
    if [ "$who" = plain ]; then
      OUT="$("$WATCH" screen --settle-ms 800 -- "$PLAIN" "$SIZE")"
      P_FIRST+=("$(echo "$OUT" | value first_change_ms)"); P_DONE+=("$(echo "$OUT" | value complete_ms)")
    else
      OUT="$("$WATCH" "${GWATCH[@]}" -- "$GALLERY" --calm)"
      G_FIRST+=("$(echo "$OUT" | value first_change_ms)"); G_DONE+=("$(echo "$OUT" | value nearly_complete_ms)")
    fi
  done
  echo "  round $round: plain ${P_FIRST[-1]} / ${P_DONE[-1]} ms; gallery ${G_FIRST[-1]} / ${G_DONE[-1]} ms (first / nearly complete); load $(cut -d' ' -f1 /proc/loadavg)"
done
echo "  gallery ($SIZE): first visible change $(median "${G_FIRST[@]}") ms (median, target under 300 ms); no complete frame (its bars animate without end; within 1% of the last picture at $(median "${G_DONE[@]}") ms)"
echo "  plain Qt window of that size (floor): first visible change $(median "${P_FIRST[@]}") ms, complete $(median "${P_DONE[@]}") ms"
echo "kit_bench: load average at the end: $(cat /proc/loadavg)"
