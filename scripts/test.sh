#!/usr/bin/env bash
# Sets up, builds and runs every test: the fuzzers for a few seconds each, the
# ThreadSanitizer suites, then the whole CTest suite under AddressSanitizer and
# UndefinedBehaviorSanitizer. Its last lines are CTest's summary.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT="$PWD"
JOBS="${QUORIN_JOBS:-$(nproc)}"

bash scripts/setup.sh

export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/quorin-ccache}"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-5G}"
# Paths relative to the checkout, so a fresh clone elsewhere still hits the cache.
export CCACHE_BASEDIR="$ROOT"
export CCACHE_NOHASHDIR=1

# Tests that need a display get a virtual one with Mesa's software OpenGL.
XVFB_PID=""
cleanup() { if [ -n "$XVFB_PID" ]; then kill "$XVFB_PID" 2>/dev/null || true; fi; }
trap cleanup EXIT
if [ -z "${DISPLAY:-}" ] && command -v Xvfb >/dev/null; then
    for n in $(seq 90 120); do
        if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then
            Xvfb ":$n" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
            XVFB_PID=$!
            export DISPLAY=":$n"
            break
        fi
    done
    sleep 1
fi
export LIBGL_ALWAYS_SOFTWARE=1

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:strict_string_checks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

# 1. Fuzz targets (clang + libFuzzer), a few seconds each.
bash scripts/fuzz.sh "${QUORIN_FUZZ_SECONDS:-10}"

# 2. ThreadSanitizer build of the suites labelled "tsan".
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQUORIN_SANITIZE=thread -DQUORIN_WERROR=ON >/dev/null
cmake --build build/tsan --target quorin_tsan_tests -j "$JOBS"
TSAN_OPTIONS="halt_on_error=1" ctest --test-dir build/tsan -L tsan --output-on-failure -j "$JOBS"

# 3. Everything under AddressSanitizer and UndefinedBehaviorSanitizer.
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQUORIN_SANITIZE=address,undefined -DQUORIN_WERROR=ON >/dev/null
cmake --build build/asan -j "$JOBS"
ctest --test-dir build/asan --output-on-failure -j "$JOBS" --timeout 900
