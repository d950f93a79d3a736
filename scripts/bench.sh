#!/usr/bin/env bash
# Builds the optimised tree with the benchmarks and runs each one; every
# benchmark repeats its runs (five unless asked otherwise) and prints the
# median and the least of its ratio against the peer it is measured with.
# QUORIN_BENCH_TREE names another build tree (default build/release); extra
# arguments go to every benchmark program.
set -euo pipefail
cd "$(dirname "$0")/.."
JOBS="${QUORIN_JOBS:-$(nproc)}"
TREE="${QUORIN_BENCH_TREE:-build/release}"
source scripts/configure.sh
bash scripts/setup.sh
quorin_configure release "$TREE"
cmake --build "$TREE" -j "$JOBS"

# The benchmarks that draw need a display. Without one they get a virtual one
# (Xvfb), whose OpenGL is Mesa's software rasteriser: their figures then
# measure the CPU, and the drawing benchmark prints the renderer it got.
XVFB_PID=""
cleanup() { if [ -n "$XVFB_PID" ]; then kill "$XVFB_PID" 2>/dev/null || true; fi; }
trap cleanup EXIT
if [ -z "${DISPLAY:-}" ]; then
    if command -v Xvfb >/dev/null; then
        for n in $(seq 90 120); do
            if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then
                Xvfb ":$n" -screen 0 1920x1080x24 -nolisten tcp -noreset >/dev/null 2>&1 &
                XVFB_PID=$!
                break
            fi
        done
        # Ready once its socket shows; gone if another run took the number first.
        for _ in $(seq 50); do
            if [ -z "$XVFB_PID" ] || [ -e "/tmp/.X11-unix/X$n" ] ||
                ! kill -0 "$XVFB_PID" 2>/dev/null; then
                break
            fi
            sleep 0.1
        done
        if [ -n "$XVFB_PID" ] && kill -0 "$XVFB_PID" 2>/dev/null; then
            export DISPLAY=":$n"
            echo "tela virtual Xvfb em :$n; as figuras de desenho vêm de renderização por software (Mesa llvmpipe)"
        else
            XVFB_PID=""
            echo "não foi possível iniciar o Xvfb; os benchmarks de desenho não medem nada"
        fi
    else
        echo "sem tela e sem Xvfb; os benchmarks de desenho não medem nada"
    fi
fi

shopt -s nullglob
for b in "$TREE"/bench/bench_*; do
    [ -x "$b" ] || continue
    echo "== $(basename "$b")"
    "$b" "$@"
done
if command -v node >/dev/null; then node tests/script_tool/client/bench.mjs "$TREE/script_tool/quorin_script"; fi
