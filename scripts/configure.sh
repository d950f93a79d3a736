#!/usr/bin/env bash
# Configures one of the project's build trees; sourced by the other scripts.
#   quorin_configure sanitize <dir>  clang, AddressSanitizer + UBSan, libFuzzer targets
#   quorin_configure thread <dir>    clang, ThreadSanitizer
#   quorin_configure release <dir>   optimised, with the benchmarks
# The sanitizer trees use clang at -O1 with line tables only (a few hot
# sources at -O2: quorin_hot_sources in cmake/QuorinBuild.cmake): GCC with
# UBSan at -O2 takes minutes per file, and these trees are rebuilt by every CI
# run. They link with lld, about three times faster than the system linker
# on their instrumented programs (several hundred of them per tree). Their
# libraries compile in batches of eight sources per unit (QUORIN_UNITY),
# which halves the time a cold tree spends on them; the release tree keeps
# one unit per source for quick rebuilds while working.

quorin_configure() {
    local kind="$1" dir="$2"
    local common=(-G Ninja -S . -B "$dir")
    local lld=(-DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld -DCMAKE_SHARED_LINKER_FLAGS=-fuse-ld=lld
               -DCMAKE_MODULE_LINKER_FLAGS=-fuse-ld=lld)
    case "$kind" in
        sanitize)
            CC=clang CXX=clang++ cmake "${common[@]}" -DCMAKE_BUILD_TYPE=Debug \
                -DCMAKE_C_FLAGS_DEBUG="-O1 -g1" -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" \
                -DQUORIN_SANITIZE=address,undefined -DQUORIN_WERROR=ON -DQUORIN_UNITY=8 \
                "${lld[@]}" -DQUORIN_BUILD_FUZZ=ON >/dev/null
            ;;
        thread)
            CC=clang CXX=clang++ cmake "${common[@]}" -DCMAKE_BUILD_TYPE=Debug \
                -DCMAKE_C_FLAGS_DEBUG="-O1 -g1" -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" \
                -DQUORIN_SANITIZE=thread -DQUORIN_WERROR=ON -DQUORIN_UNITY=8 "${lld[@]}" \
                >/dev/null
            ;;
        release)
            cmake "${common[@]}" -DCMAKE_BUILD_TYPE=Release \
                -DQUORIN_BUILD_TESTS=OFF -DQUORIN_BUILD_BENCH=ON >/dev/null
            ;;
        *)
            echo "configure: tipo de árvore desconhecido: $kind" >&2
            return 2
            ;;
    esac
}
