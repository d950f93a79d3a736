#!/usr/bin/env bash
# Sets up, builds and runs every test: the whole tree under AddressSanitizer and
# UndefinedBehaviorSanitizer (with the fuzz targets), the fuzz targets within a
# fixed time budget, the ThreadSanitizer suites, then the whole CTest suite. Its
# last lines name every suite that passed only when run again.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT="$PWD"
JOBS="${QUORIN_JOBS:-$(nproc)}"
source scripts/configure.sh

bash scripts/setup.sh

export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/quorin-ccache}"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-5G}"
# Paths relative to the checkout, so a fresh clone elsewhere still hits the cache.
export CCACHE_BASEDIR="$ROOT"
export CCACHE_NOHASHDIR=1

# A full disk shows up far from its cause, as a suite that cannot write a
# file, so a run that may not fit says so before it starts. The trees
# already built count as room, since the run rebuilds them in place.
NEED_GB=30
FREE_KB=$(df -Pk "$ROOT" | awk 'NR == 2 { print $4 }')
BUILT_KB=$( (du -sk build 2>/dev/null || echo 0) | cut -f1)
if (( (FREE_KB + BUILT_KB) / 1048576 < NEED_GB )); then
    echo "aviso: a execução completa precisa de cerca de $NEED_GB GB em disco, e só há" \
         "$(( (FREE_KB + BUILT_KB) / 1048576 )) GB (contando as árvores já feitas);" \
         "suites podem falhar ao gravar arquivos." >&2
fi

# Tests that need a display get a virtual one with Mesa's software OpenGL.
# Without key auto-repeat ("-r"), so a key a suite holds down is one press.
XVFB_PID=""
cleanup() { if [ -n "$XVFB_PID" ]; then kill "$XVFB_PID" 2>/dev/null || true; fi; }
trap cleanup EXIT
if [ -z "${DISPLAY:-}" ] && command -v Xvfb >/dev/null; then
    for n in $(seq 90 120); do
        if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then
            Xvfb ":$n" -screen 0 1920x1080x24 -nolisten tcp -r >/dev/null 2>&1 &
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
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$ROOT/tests/lsan_suppressions.txt:print_suppressions=0}"

# 1. The whole tree under AddressSanitizer and UBSan, fuzz targets included.
quorin_configure sanitize build/asan
cmake --build build/asan -j "$JOBS"

# 2. The fuzz targets side by side within one wall-time budget (seconds), so
#    the run's length does not grow with the number of targets; when the
#    budget cannot give each a real run, the commit picks whose turn it is.
bash scripts/fuzz.sh --total "${QUORIN_FUZZ_BUDGET:-60}" build/asan

# 3. The suites labelled "tsan" under ThreadSanitizer.
quorin_configure thread build/tsan
cmake --build build/tsan --target quorin_tsan_tests -j "$JOBS"
TSAN_OPTIONS="halt_on_error=1" ctest --test-dir build/tsan -L tsan --output-on-failure -j "$JOBS"

# 4. Every suite. A suite that fails runs once more: LeakSanitizer's exit
#    check sometimes fails to stop the world in OpenGL suites on a loaded
#    machine ("Tracer caught signal 11", "LeakSanitizer has encountered a
#    fatal error") after every test passed; a real fault fails both times.
ctest --test-dir build/asan --output-on-failure -j "$JOBS" --timeout 900 --repeat until-pass:2 \
    2>&1 | tee build/asan/suites.log

# 5. The Windows build, cross-compiled, with its suites under Wine.
bash scripts/test-windows.sh 2>&1 | tee build/windows-suites.log

# Every suite that passed only when run again, so no rerun goes unseen. CTest
# may put words between the dots and the stars ("Subprocess aborted***Exception").
reruns=$(grep -hoE 'Test +#[0-9]+: [^ ]+ \.+[A-Za-z0-9 ]*\*\*\*[A-Za-z]+' build/asan/suites.log \
    build/windows-suites.log | sed -E 's/Test +#[0-9]+: ([^ ]+) .*\*\*\*([A-Za-z]+)/\1 (\2)/' || true)
if [ -n "$reruns" ]; then
    echo "test: suites que so passaram na segunda execucao:"
    echo "$reruns" | sed 's/^/  /'
else
    echo "test: nenhuma suite precisou de segunda execucao"
fi
