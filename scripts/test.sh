#!/usr/bin/env bash
# Sets up, builds and runs every test: the whole tree under AddressSanitizer and
# UndefinedBehaviorSanitizer (with the fuzz targets), the fuzz targets within a
# fixed time budget, the ThreadSanitizer suites, then the whole CTest suite and
# the Windows build's suites under Wine. A failing suite fails the run, unless
# its failure is a known flake (tests/known_flakes.txt), which runs once more;
# the last lines name every suite that ran a second time.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT="$PWD"
JOBS="${QUORIN_JOBS:-$(nproc)}"
source scripts/configure.sh
source scripts/suites.sh

# Each stage's minutes, printed again at the end, so a run shows where its
# time went.
STAGE_START=$(date +%s)
STAGE_LINES=()
stage_done() {
    local now
    now=$(date +%s)
    STAGE_LINES+=("$(awk -v s=$((now - STAGE_START)) -v n="$1" 'BEGIN { printf "  %6.1f min  %s", s / 60, n }')")
    echo "test: $1: $((now - STAGE_START)) s"
    STAGE_START=$now
}

bash scripts/setup.sh
rm -f "$QUORIN_RERUNS"
stage_done "preparo (pacotes e clientes)"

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
# Without key auto-repeat ("-r"), so a key a suite holds down is one press,
# and without the reset when the last client leaves ("-noreset"), which drops
# a client that is still connecting at that moment.
XVFB_PID=""
# A fuzz target stopped at the end of its budget, or a suite's program that is
# killed, cannot remove what it made in the temporary folder: the run gives
# every process a temporary folder of its own (short, for socket addresses)
# and removes it at the end.
RUN_TMP="$(mktemp -d /tmp/quorin-teste.XXXXXX)"
export TMPDIR="$RUN_TMP"
# GoogleTest's TempDir() reads its own variable (the Windows suites under
# Wine keep their prefix's own folder, see below).
export TEST_TMPDIR="$RUN_TMP"
cleanup() {
    if [ -n "$XVFB_PID" ]; then kill "$XVFB_PID" 2>/dev/null || true; fi
    rm -rf "$RUN_TMP"
}
trap cleanup EXIT
if [ -z "${DISPLAY:-}" ] && command -v Xvfb >/dev/null; then
    for n in $(seq 90 120); do
        if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then
            Xvfb ":$n" -screen 0 1920x1080x24 -nolisten tcp -r -noreset >/dev/null 2>&1 &
            XVFB_PID=$!
            export DISPLAY=":$n"
            break
        fi
    done
    sleep 1
fi
export LIBGL_ALWAYS_SOFTWARE=1

# Without intercept_tls_get_addr: LeakSanitizer's exit check then scans no
# dynamic TLS blocks. It kept a stale range for one of Mesa's loaded modules
# (begin 0xfc7) and its tracer crashed reading it, in OpenGL suites after
# every test had passed ("Tracer caught signal 11"). Our own code is linked
# statically, so its thread-local data is still scanned.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:strict_string_checks=1:intercept_tls_get_addr=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$ROOT/tests/lsan_suppressions.txt:print_suppressions=0}"

# 1. The whole tree under AddressSanitizer and UBSan, fuzz targets included.
quorin_configure sanitize build/asan
cmake --build build/asan -j "$JOBS"
stage_done "árvore com sanitizadores"

# 2. The fuzz targets side by side within one wall-time budget (seconds), so
#    the run's length does not grow with the number of targets; when the
#    budget cannot give each a real run, the commit picks whose turn it is.
bash scripts/fuzz.sh --total "${QUORIN_FUZZ_BUDGET:-60}" build/asan
stage_done "fuzz"

# 3. The suites labelled "tsan" under ThreadSanitizer.
quorin_configure thread build/tsan
cmake --build build/tsan --target quorin_tsan_tests -j "$JOBS"
TSAN_OPTIONS="halt_on_error=1" quorin_run_suites build/tsan tsan -L tsan -j "$JOBS"
stage_done "ThreadSanitizer (árvore e suites)"

# 4. Every suite: first those that run side by side, then those that drive a
#    real instrumented program (label "programa"), which would slow the
#    others' frames past their waits. They run two at once on any machine
#    (each claims six processors, and CTest is given at least twelve): one
#    at a time kept two cores 81 % busy while each suite waited on its own
#    steps; on two cores, two at once and with the suites' plants thinned
#    to a quarter, the stage went from 27.6 to 21.0 minutes.
#    Below four processors the side-by-side stage runs three times as many
#    suites as there are processors: the display suites claim two each, the
#    whole of such a machine, yet leave part of it idle while the programs
#    they start wait on their own timers and on the suite; one at a time
#    their idle time added up (two cores: 30.6 min at -j 2, 22.6 at -j 4;
#    later 914 s at -j 4, 92 % busy, and 754 s at -j 6, 99 %).
SIDE_JOBS=$JOBS
if (( JOBS < 4 )); then SIDE_JOBS=$((JOBS * 3)); fi
quorin_run_suites build/asan linux -j "$SIDE_JOBS" --timeout 900 -LE '^programa$' 2>&1 |
    tee build/asan/suites.log
stage_done "suites lado a lado"
PROGRAM_JOBS=$JOBS
if (( JOBS < 12 )); then PROGRAM_JOBS=12; fi
quorin_run_suites build/asan linux-programas -j "$PROGRAM_JOBS" --timeout 900 -L '^programa$' 2>&1 |
    tee build/asan/program-suites.log
stage_done "suites que dirigem um programa real"

# 5. The Windows build, cross-compiled, with its suites under Wine.
QUORIN_STAGE_FILE="$ROOT/build/windows-stages.txt" env -u TEST_TMPDIR bash scripts/test-windows.sh 2>&1 |
    tee build/windows-suites.log
stage_done "Windows (dependências, árvore, suites e comparações)"

echo "test: tempo de cada etapa:"
printf '%s\n' "${STAGE_LINES[@]}"
if [ -s build/windows-stages.txt ]; then sed 's/^/    /' build/windows-stages.txt; fi
echo "test: as dez suites mais lentas:"
quorin_slowest_suites build/asan/*.junit.xml build/win/*.junit.xml

# Every suite that ran a second time, so no rerun goes unseen.
if [ -s "$QUORIN_RERUNS" ]; then
    echo "test: suites que rodaram uma segunda vez (falhas conhecidas):"
    sed 's/^/  /' "$QUORIN_RERUNS"
else
    echo "test: nenhuma suite precisou de segunda execucao"
fi
