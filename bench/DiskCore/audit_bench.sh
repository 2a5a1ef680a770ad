#!/usr/bin/env bash
# Audit log speed: records() of a 100,000-line log (target: under 300 ms) and what restorable() costs
# at that size, with 1,000 and with 20,000 of the items still in the Trash; then the first case again with
# freed memory kept by the allocator, to separate the code's cost from the first touch of fresh memory.
# Last, the record reader (simdjson) beside the hand-written reader it replaced and nlohmann's SAX reader
# on the same 100,000-line log.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD="${BUILD:-$ROOT/build-release}"
if [ ! -x "$BUILD/bench/audit_bench" ]; then
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$BUILD" --target audit_bench >/dev/null
fi
if [ ! -x "$BUILD/bench/audit_reader_bench" ]; then
  cmake --build "$BUILD" --target audit_reader_bench >/dev/null
fi
SCRATCH="$(mktemp -d /tmp/audit-bench-XXXXXX)"
trap 'rm -rf "$SCRATCH"' EXIT
echo "audit_bench: $(nproc) processors, load average $(cut -d' ' -f1-3 /proc/loadavg)"
"$BUILD/bench/audit_bench" "$SCRATCH/run1" 100000 1000
"$BUILD/bench/audit_bench" "$SCRATCH/run2" 100000 20000
# The same without the cost of touching fresh memory, and what that cost is on this machine.
"$BUILD/bench/audit_bench" "$SCRATCH/run3" 100000 1000 keep-heap
python3 - <<'PY' 2>/dev/null || true
import mmap, time
t = time.process_time()
m = mmap.mmap(-1, 40 << 20)
for i in range(0, 40 << 20, 4096): m[i] = 1
print("  first touch of 40 MB of fresh memory on this machine: %.1f ms" % ((time.process_time() - t) * 1e3))
PY
echo "audit_reader_bench: load average $(cut -d' ' -f1-3 /proc/loadavg)"
"$BUILD/bench/audit_reader_bench" 100000 9
