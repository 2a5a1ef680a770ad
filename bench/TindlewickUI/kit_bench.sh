#!/usr/bin/env bash
# Interface kit benchmark: one 600 x 28 striped-bar frame (target under 0.3 ms), four animated bars
# (target under 3 % of one core), and the gallery's first frame from the start of main, fonts included
# (target under 300 ms), five fresh processes.
set -euo pipefail
BUILD="${BUILD:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/build}"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
home="$(mktemp -d /tmp/tindlewick-kit-bench.XXXXXX)"
trap 'rm -rf "$home"' EXIT
# The gallery reads the look from the preferences: keep it away from the real ones.
export HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache"
echo "load average: $(cat /proc/loadavg)"
echo "== offscreen"
"$BUILD/bench/kit_bench" stripes 5000
"$BUILD/bench/kit_bench" bars 10
for run in 1 2 3 4 5; do
  "$BUILD/tests/TindlewickUI/kit_gallery" --lively --first-frame
done
if command -v xvfb-run >/dev/null; then
  echo "== X11 (Xvfb), window flushes included"
  QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x1024x24" sh -c '
    "$0/bench/kit_bench" bars 10
    for run in 1 2 3 4 5; do "$0/tests/TindlewickUI/kit_gallery" --lively --first-frame; done' "$BUILD"
fi
echo "load average: $(cat /proc/loadavg)"
