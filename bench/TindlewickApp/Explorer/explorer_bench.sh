#!/usr/bin/env bash
# Explorer benchmark: a synthesised 1,000,000-entry index under a private HOME; the treemap at 1200 x 800 beside
# the folder listing, and the name search, as windows on an Xvfb of their own, read back from the X server beside
# a plain Qt window of the same size (the floor). Computations and GUI-thread clocks say so. Prints each figure
# with the load average.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)"
if [ -z "${TINDLEWICK_BENCH_ON_XVFB:-}" ]; then
  export TINDLEWICK_BENCH_ON_XVFB=1
  exec "$ROOT/tests/TestSupport/with-xvfb" 3600x1000 -- "$0" "$@"
fi
BUILD="${BUILD:-$ROOT/build}"
dir="$(mktemp -d /tmp/tindlewick-explorer-bench.XXXXXX)"
trap 'rm -rf "$dir"' EXIT
mkdir -p "$dir/home" "$dir/data" "$dir/config"
echo "explorer_bench: $(nproc) CPUs, load average: $(cat /proc/loadavg)"
HOME="$dir/home" XDG_DATA_HOME="$dir/data" XDG_CONFIG_HOME="$dir/config" QT_QPA_PLATFORM=xcb \
  DBUS_SESSION_BUS_ADDRESS="unix:path=$dir/no-bus" "$BUILD/bench/explorer_bench" 1000000 \
  2> >(grep -v "propagateSizeHints" >&2)
echo "explorer_bench: load average at the end: $(cat /proc/loadavg)"
