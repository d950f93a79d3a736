#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for the given number of
# seconds (default 10). Findings are kept in build/fuzz/findings.
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_EACH="${1:-10}"
JOBS="${QUORIN_JOBS:-$(nproc)}"

CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQUORIN_BUILD_TESTS=OFF -DQUORIN_BUILD_FUZZ=ON >/dev/null
cmake --build build/fuzz -j "$JOBS"

shopt -s nullglob
mkdir -p build/fuzz/findings
for source in fuzz/fuzz_*.cpp; do
    name="$(basename "$source" .cpp)"
    fuzzer="build/fuzz/fuzz/$name"
    corpus="build/fuzz/corpus/$name"
    mkdir -p "$corpus"
    seeds=()
    if [ -d "fuzz/seeds/${name#fuzz_}" ]; then seeds=("fuzz/seeds/${name#fuzz_}"); fi
    echo "fuzz: $name por ${SECONDS_EACH}s"
    "$fuzzer" -max_total_time="$SECONDS_EACH" -print_final_stats=0 \
        -artifact_prefix="build/fuzz/findings/$name-" "$corpus" "${seeds[@]}" 2>build/fuzz/$name.log \
        || { tail -40 "build/fuzz/$name.log"; echo "fuzz: $name encontrou uma falha"; exit 1; }
done
