#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer + UBSan) and runs each
# for the given number of seconds (default 10). The second argument names the
# build tree (default build/asan, shared with the test command). Findings are
# kept in <tree>/fuzz-findings.
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_EACH="${1:-10}"
TREE="${2:-build/asan}"
JOBS="${QUORIN_JOBS:-$(nproc)}"
source scripts/configure.sh

shopt -s nullglob
targets=()
for source in fuzz/fuzz_*.cpp; do targets+=("$(basename "$source" .cpp)"); done
[ ${#targets[@]} -gt 0 ] || exit 0

quorin_configure sanitize "$TREE"
cmake --build "$TREE" -j "$JOBS" --target "${targets[@]}"

mkdir -p "$TREE/fuzz-findings"
for name in "${targets[@]}"; do
    fuzzer="$TREE/fuzz/$name"
    corpus="$TREE/fuzz-corpus/$name"
    mkdir -p "$corpus"
    seeds=()
    if [ -d "fuzz/seeds/${name#fuzz_}" ]; then seeds=("fuzz/seeds/${name#fuzz_}"); fi
    echo "fuzz: $name por ${SECONDS_EACH}s"
    "$fuzzer" -max_total_time="$SECONDS_EACH" -rss_limit_mb=2048 -print_final_stats=0 \
        -artifact_prefix="$TREE/fuzz-findings/$name-" "$corpus" "${seeds[@]}" \
        2>"$TREE/fuzz-findings/$name.log" \
        || { tail -40 "$TREE/fuzz-findings/$name.log"; echo "fuzz: $name encontrou uma falha"; exit 1; }
done
