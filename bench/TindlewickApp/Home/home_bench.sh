#!/usr/bin/env bash
# Home benchmark: the home screen as a window on an Xvfb of its own, read back from the X server beside a
# plain Qt window of the same size (the floor), and the Quick Sweep settings, under a private HOME. Prints
# each figure with the load average.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)"
if [ -z "${TINDLEWICK_BENCH_ON_XVFB:-}" ]; then
  export TINDLEWICK_BENCH_ON_XVFB=1
  exec "$ROOT/tests/TestSupport/with-xvfb" 2600x1000 -- "$0" "$@"
fi
BUILD="${BUILD:-$ROOT/build}"
dir="$(mktemp -d /tmp/tindlewick-home-bench.XXXXXX)"
trap 'rm -rf "$dir"' EXIT
mkdir -p "$dir/home" "$dir/data" "$dir/config"
echo "home_bench: $(nproc) CPUs, load average: $(cat /proc/loadavg)"
HOME="$dir/home" XDG_DATA_HOME="$dir/data" XDG_CONFIG_HOME="$dir/config" QT_QPA_PLATFORM=xcb \
  DBUS_SESSION_BUS_ADDRESS="unix:path=$dir/no-bus" "$BUILD/bench/home_bench" \
  2> >(grep -v "propagateSizeHints" >&2)
echo "home_bench: load average at the end: $(cat /proc/loadavg)"
