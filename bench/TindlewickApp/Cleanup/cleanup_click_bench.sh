#!/usr/bin/env bash
# Cleanup click benchmark: a cleanup of 30,000 files to the Trash in the window, from the click on the review
# page's confirm button to the result page on screen (read back from an Xvfb of its own), beside the core's
# plan + run of the same number of files, round by round in turns (target: the window at most 1.2x the core).
# Arguments: [FILES] [ROUNDS]. The files live under a private HOME on the disk of the build folder.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)"
if [ -z "${TINDLEWICK_BENCH_ON_XVFB:-}" ]; then
  export TINDLEWICK_BENCH_ON_XVFB=1
  exec "$ROOT/tests/TestSupport/with-xvfb" 1400x700 -- "$0" "$@"
fi
BUILD="${BUILD:-$ROOT/build}"
dir="$(realpath "$(mktemp -d "$BUILD/cleanup-click-bench.XXXXXX")")"
trap 'rm -rf "$dir"' EXIT
mkdir -p "$dir/home" "$dir/data" "$dir/config"
echo "cleanup_click_bench: $(nproc) CPUs, load average: $(cat /proc/loadavg)"
HOME="$dir/home" XDG_DATA_HOME="$dir/home/.local/share" XDG_CONFIG_HOME="$dir/config" QT_QPA_PLATFORM=xcb \
  DBUS_SESSION_BUS_ADDRESS="unix:path=$dir/no-bus" "$BUILD/bench/cleanup_click_bench" "$@" \
  2> >(grep -v "propagateSizeHints" >&2)
echo "cleanup_click_bench: load average at the end: $(cat /proc/loadavg)"
