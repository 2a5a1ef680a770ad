#!/usr/bin/env bash
# Home benchmark: the home screen and the Quick Sweep settings on the offscreen platform, under a
# private HOME. Prints each figure and the load average.
# The figures are paint-event timings on the offscreen platform, not pixels read back from a display; the script
# says so in its output.
set -euo pipefail
BUILD="${BUILD:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)/build}"
dir="$(mktemp -d /tmp/tindlewick-home-bench.XXXXXX)"
trap 'rm -rf "$dir"' EXIT
mkdir -p "$dir/home" "$dir/data" "$dir/config"
echo "NOTE: the figures below are paint-event timings on Qt's offscreen platform (until a paint event finished in"
echo "      this process), not what reaches the screen; app_start_bench.sh reads the start back from the X server."
echo "load average: $(cat /proc/loadavg)"
HOME="$dir/home" XDG_DATA_HOME="$dir/data" XDG_CONFIG_HOME="$dir/config" QT_QPA_PLATFORM=offscreen \
  DBUS_SESSION_BUS_ADDRESS="unix:path=$dir/no-bus" "$BUILD/bench/home_bench" \
  2> >(grep -v "propagateSizeHints" >&2)
echo "load average: $(cat /proc/loadavg)"
