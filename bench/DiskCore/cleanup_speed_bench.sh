#!/usr/bin/env bash
# Cleanup speed: 30,000 files with the real checks, to the Trash beside `gio trash` (or mv) and for good
# beside `rm -r` (targets: under 5 s, at most twice the plain moves). The work folder is on the disk of
# the build folder, not a tmpfs. Arguments after the count go to the program: --for-good-only, --runs N
# (N pairs in turn, each with its load, then the medians).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD="${BUILD:-$ROOT/build-release}"
[ -f "$BUILD/CMakeCache.txt" ] || cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD" --target cleanup_speed_bench >/dev/null
# The cleaner refuses paths that hold "." or ".." parts, so the work folder is given resolved.
SCRATCH="$(realpath "$(mktemp -d "$BUILD/cleanup-speed-XXXXXX")")"
trap 'rm -rf "$SCRATCH"' EXIT
"$BUILD/bench/cleanup_speed_bench" "$SCRATCH/work" "${1:-30000}" "${@:2}"
