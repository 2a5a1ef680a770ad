#!/usr/bin/env bash
# Audit log speed: records() of a 100,000-line log (target: under 300 ms) and what restorable() costs
# at that size, with 1,000 and with 20,000 of the items still in the Trash.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${BUILD:-$ROOT/build-release}"
if [ ! -x "$BUILD/bench/audit_bench" ]; then
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$BUILD" --target audit_bench >/dev/null
fi
SCRATCH="$(mktemp -d /tmp/audit-bench-XXXXXX)"
trap 'rm -rf "$SCRATCH"' EXIT
"$BUILD/bench/audit_bench" "$SCRATCH/run1" 100000 1000
"$BUILD/bench/audit_bench" "$SCRATCH/run2" 100000 20000
