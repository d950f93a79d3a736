#!/usr/bin/env bash
# Builds the optimised tree with the benchmarks and runs each one; every
# benchmark prints its ratio against the peer it is measured with.
set -euo pipefail
cd "$(dirname "$0")/.."
JOBS="${QUORIN_JOBS:-$(nproc)}"
source scripts/configure.sh
bash scripts/setup.sh
quorin_configure release build/release
cmake --build build/release -j "$JOBS"
shopt -s nullglob
for b in build/release/bench/bench_*; do
    [ -x "$b" ] || continue
    echo "== $(basename "$b")"
    "$b" "$@"
done
if command -v node >/dev/null; then node tests/script_tool/client/bench.mjs build/release/script_tool/quorin_script; fi
