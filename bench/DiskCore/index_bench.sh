#!/usr/bin/env bash
# Scan-index benchmark: writes a 1,000,000-row index under /tmp and times the main queries.
set -euo pipefail
BUILD="${BUILD:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/build}"
dir="$(mktemp -d /tmp/tindlewick-index-bench.XXXXXX)"
trap 'rm -rf "$dir"' EXIT
"$BUILD/bench/index_bench" "$dir/index.sqlite" 1000000
