#!/usr/bin/env bash
# Cleaner speed: the /proc open-file check for one path (target: under 100 ms), the running-applications
# list, planning 1,000 selected items (target: under 2 s) and carrying them out to a private Trash.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD="${BUILD:-$ROOT/build-release}"
[ -f "$BUILD/CMakeCache.txt" ] || cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD" --target cleaner_bench >/dev/null
SCRATCH="$(mktemp -d /tmp/cleaner-bench-XXXXXX)"
trap 'rm -rf "$SCRATCH"' EXIT
echo "cleaner_bench: load average $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) CPUs"
"$BUILD/bench/cleaner_bench" "$SCRATCH/work" 1000
