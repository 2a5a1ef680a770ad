#!/usr/bin/env bash
# Classifier benchmark: builds a 1,000,000-entry index under /tmp, then times folder listings
# (3,000 children) and the classification of every entry on one core.
set -euo pipefail
BUILD="${BUILD:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/build}"
dir="$(mktemp -d /tmp/tindlewick-classifier-bench.XXXXXX)"
trap 'rm -rf "$dir"' EXIT
"$BUILD/bench/classifier_bench" "$dir/scan.sqlite" 1000000
