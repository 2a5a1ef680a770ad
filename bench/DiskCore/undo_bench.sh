#!/usr/bin/env bash
# Undo speed: 16,000 files cleaned to the Trash by the real Cleaner, then put back by its undo (restore and
# index timed apart), beside a plain loop that renames the same files back and unlinks their .trashinfo
# (the floor). The work folder is on the disk of the build folder, not a tmpfs. Arguments after the count
# go to the program: --runs N (N pairs in turn, each with its load, then the medians).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD="${BUILD:-$ROOT/build-release}"
[ -f "$BUILD/CMakeCache.txt" ] || cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD" --target undo_bench >/dev/null
# The cleaner refuses paths that hold "." or ".." parts, so the work folder is given resolved.
SCRATCH="$(realpath "$(mktemp -d "$BUILD/undo-bench-XXXXXX")")"
trap 'rm -rf "$SCRATCH"' EXIT
"$BUILD/bench/undo_bench" "$SCRATCH/work" "${1:-16000}" "${@:2}"
