#!/usr/bin/env bash
# Pie model speed: the GUI thread stays responsive while a 2-second sweep runs (longest gap of a 5 ms
# timer under 16 ms), a model from a five-slice snapshot of 20,000 items (under 5 ms), applying the result
# of sweeping them (under 10 ms), and the real undo of a 1,000-item batch (reported).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD="${BUILD:-$ROOT/build-release}"
[ -f "$BUILD/CMakeCache.txt" ] || cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD" --target pie_model_bench >/dev/null
SCRATCH="$(mktemp -d /tmp/pie-model-bench-XXXXXX)"
trap 'rm -rf "$SCRATCH"' EXIT
echo "pie_model_bench: load average $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) CPUs"
QT_QPA_PLATFORM=offscreen "$BUILD/bench/pie_model_bench" "$SCRATCH/work"
