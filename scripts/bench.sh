#!/usr/bin/env bash
# Builds the optimised tree with the benchmarks and runs each one; every
# benchmark prints its ratio against the peer it is measured with.
set -euo pipefail
cd "$(dirname "$0")/.."
JOBS="${QUORIN_JOBS:-$(nproc)}"
bash scripts/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DQUORIN_BUILD_TESTS=OFF -DQUORIN_BUILD_BENCH=ON >/dev/null
cmake --build build/release -j "$JOBS"
shopt -s nullglob
for b in build/release/bench/bench_*; do
    [ -x "$b" ] || continue
    echo "== $(basename "$b")"
    "$b" "$@"
done
