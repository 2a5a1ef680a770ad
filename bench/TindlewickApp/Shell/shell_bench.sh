#!/usr/bin/env bash
# Main window benchmark: a synthesised 1,000,000-entry index in a private data folder, then the program's
# start-up over it on the offscreen platform with the real model. Prints each figure and the load average.
# The figures are paint-event timings on the offscreen platform, not pixels read back from a display; the script
# says so in its output.
set -euo pipefail
BUILD="${BUILD:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)/build}"
ENTRIES="${1:-1000000}"
dir="$(mktemp -d /tmp/tindlewick-shell-bench.XXXXXX)"
trap 'rm -rf "$dir"' EXIT
mkdir -p "$dir/home" "$dir/data" "$dir/config"
export HOME="$dir/home" XDG_DATA_HOME="$dir/data" XDG_CONFIG_HOME="$dir/config" QT_QPA_PLATFORM=offscreen \
  DBUS_SESSION_BUS_ADDRESS="unix:path=$dir/no-bus"
"$BUILD/bench/shell_bench" make "$ENTRIES"
echo "NOTE: the figures below are paint-event timings on Qt's offscreen platform (until a paint event finished in"
echo "      this process), not what reaches the screen; app_start_bench.sh reads the start back from the X server."
echo "load average: $(cat /proc/loadavg)"
"$BUILD/bench/shell_bench" run "$(date +%s%N)" 2> >(grep -v "propagateSizeHints" >&2)
echo "load average: $(cat /proc/loadavg)"
