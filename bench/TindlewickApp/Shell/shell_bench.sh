#!/usr/bin/env bash
# Main window benchmark: a synthesised 1,000,000-entry index in a private data folder, then the main window over
# it with the real model as a window on an Xvfb of its own: the look switch read back from the X server beside a
# plain Qt window of the same size (the floor), and the GUI thread's worst stalls (clocks, not screen figures).
# Prints each figure with the load average. The program's start on screen is app_start_bench.sh's.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)"
if [ -z "${TINDLEWICK_BENCH_ON_XVFB:-}" ]; then
  export TINDLEWICK_BENCH_ON_XVFB=1
  exec "$ROOT/tests/TestSupport/with-xvfb" 2600x1000 -- "$0" "$@"
fi
BUILD="${BUILD:-$ROOT/build}"
ENTRIES="${1:-1000000}"
dir="$(mktemp -d /tmp/tindlewick-shell-bench.XXXXXX)"
trap 'rm -rf "$dir"' EXIT
mkdir -p "$dir/home" "$dir/data" "$dir/config"
export HOME="$dir/home" XDG_DATA_HOME="$dir/data" XDG_CONFIG_HOME="$dir/config" \
  DBUS_SESSION_BUS_ADDRESS="unix:path=$dir/no-bus"
QT_QPA_PLATFORM=offscreen "$BUILD/bench/shell_bench" make "$ENTRIES"
echo "shell_bench: $(nproc) CPUs, load average: $(cat /proc/loadavg)"
QT_QPA_PLATFORM=xcb "$BUILD/bench/shell_bench" run 2> >(grep -v "propagateSizeHints" >&2)
echo "shell_bench: load average at the end: $(cat /proc/loadavg)"
