#!/usr/bin/env bash
# Quick Sweep helper speed under Xvfb with a private session bus: start to a held shortcut (target: under
# 150 ms), one opening of the panel with a 1,000,000-entry index and a 5-slice snapshot (target: under 5 ms),
# and the idle helper's wake-ups over 30 s (target: at most 5).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD="${BUILD:-$ROOT/build-release}"
if [ ! -x "$BUILD/bench/sweep_helper_bench" ] || [ ! -x "$BUILD/bin/tindlewick-sweep" ]; then
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$BUILD" --target sweep_helper_bench tindlewick-sweep >/dev/null
fi
SCRATCH="$(mktemp -d /tmp/sweep-helper-bench-XXXXXX)"
trap 'rm -rf "$SCRATCH"' EXIT
export HOME="$SCRATCH/home" XDG_DATA_HOME="$SCRATCH/home/.local/share" XDG_CONFIG_HOME="$SCRATCH/home/.config"
export XDG_CACHE_HOME="$SCRATCH/home/.cache" XDG_RUNTIME_DIR="$SCRATCH/runtime"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
echo "sweep_helper_bench: $(nproc) processors, load average $(cut -d' ' -f1-3 /proc/loadavg)"
BENCH="$BUILD/bench/sweep_helper_bench"
HELPER="$BUILD/bin/tindlewick-sweep"
XVFB=(xvfb-run -a -s "-screen 0 1440x900x24 -nolisten tcp")
QT_QPA_PLATFORM=xcb "${XVFB[@]}" dbus-run-session -- "$BENCH" launch "$HELPER" 20 2>/dev/null
QT_QPA_PLATFORM=offscreen dbus-run-session -- "$BENCH" open 200 2>/dev/null
QT_QPA_PLATFORM=xcb "${XVFB[@]}" dbus-run-session -- "$BENCH" idle "$HELPER" 30 2>/dev/null
echo "  load average afterwards $(cut -d' ' -f1-3 /proc/loadavg)"
