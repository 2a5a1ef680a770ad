#!/usr/bin/env bash
# Quick Sweep pie speed under Xvfb (no compositor) with a private session bus: the shortcut to the first
# visible change and to the complete pie, read back from the X server in RGB, beside a trivial X client
# mapping a window (target: p95 under 50 ms to the complete pie over 30 presses); `--show-pie` with the
# helper running beside dbus-send (under 100 ms); presses over a 64 MiB damaged sweep.json (the GUI
# thread's worst stall under 50 ms), then the same over the small placeholder as a control; one full paint of the view (under 5 ms), and during a 1,000-file sweep
# with the real checks the GUI thread's worst stall (under 50 ms) and a hover's way to the screen (under
# 16 ms), with the undo time of the 1,000 files.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD="${BUILD:-$ROOT/build-release}"
if [ ! -x "$BUILD/bench/pie_open_bench" ] || [ ! -x "$BUILD/bin/tindlewick-sweep" ]; then
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$BUILD" --target pie_open_bench tindlewick-sweep >/dev/null
fi
SCRATCH="$(mktemp -d /tmp/pie-open-bench-XXXXXX)"
trap 'rm -rf "$SCRATCH"' EXIT
fresh_home() {
  rm -rf "$SCRATCH/home"
  export HOME="$SCRATCH/home" XDG_DATA_HOME="$SCRATCH/home/.local/share" XDG_CONFIG_HOME="$SCRATCH/home/.config"
  export XDG_CACHE_HOME="$SCRATCH/home/.cache" XDG_RUNTIME_DIR="$SCRATCH/runtime"
  mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
}
echo "pie_open_bench: $(nproc) processors, load average $(cut -d' ' -f1-3 /proc/loadavg)"
BENCH="$BUILD/bench/pie_open_bench"
HELPER="$BUILD/bin/tindlewick-sweep"
XVFB=(xvfb-run -a -s "-screen 0 1440x900x24 -nolisten tcp")
fresh_home
QT_QPA_PLATFORM=xcb "${XVFB[@]}" dbus-run-session -- "$BENCH" press "$HELPER" 30 2>/dev/null
fresh_home
QT_QPA_PLATFORM=xcb "${XVFB[@]}" dbus-run-session -- "$BENCH" show-pie "$HELPER" 30 2>/dev/null
fresh_home
QT_QPA_PLATFORM=xcb "${XVFB[@]}" dbus-run-session -- "$BENCH" hostile 10 2>/dev/null
fresh_home
QT_QPA_PLATFORM=xcb "${XVFB[@]}" dbus-run-session -- "$BENCH" hostile 10 control 2>/dev/null
QT_QPA_PLATFORM=offscreen "$BENCH" paint 200 2>/dev/null
fresh_home
QT_QPA_PLATFORM=xcb "${XVFB[@]}" dbus-run-session -- "$BENCH" sweep 1000 2>/dev/null
echo "  load average afterwards $(cut -d' ' -f1-3 /proc/loadavg)"
