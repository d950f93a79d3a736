#!/usr/bin/env bash
# Cross-builds the Windows tree (build/win) with mingw-w64 and runs its test
# programs under Wine (and Xvfb) through CTest. Wine gets a private prefix
# inside the build tree, so the run neither reads nor changes the user's own Wine setup.
#
# The suites built and run, with only the libraries and programs they need,
# are those that check the Windows layer and the bit-identical results: the
# platform layer (files, processes, the window with OpenGL and its input), the
# channels, the console programs end to end and the servers' layer with the
# server control program (with the foundation and the script machine), then
# the deterministic math and the script machine's conformance compared with
# the Linux build. `--all` builds every library and program, so the whole
# tree's portability is checked, and runs every suite that has its test peers
# for Windows.
# The window suites include the Direct3D 12 device, drawn by Wine's vkd3d on
# Mesa's software Vulkan (Debian mesa-vulkan-drivers).
set -euo pipefail
cd "$(dirname "$0")/.."
JOBS="${QUORIN_JOBS:-$(nproc)}"
BUILD="${QUORIN_WINDOWS_BUILD:-build/win}"
# Wine names the Unix side of a file in the locale's character set: started
# without a UTF-8 locale (a bare environment, LANG unset), it cannot make a
# name such as "só_aqui.ttf" or "pasta com espaço", and the path, recycle bin
# and process suites fail on the names they are there to check.
if [ "$(locale charmap 2>/dev/null)" != "UTF-8" ]; then
    export LC_ALL=C.UTF-8
fi
ALL_SUITES=OFF
for arg in "$@"; do
    case "$arg" in
        --all) ALL_SUITES=ON ;;
        *)
            echo "uso: $0 [--all]" >&2
            exit 2
            ;;
    esac
done

# Each step's minutes, for the test command's summary.
STEP_START=$(date +%s)
step_done() {
    local now
    now=$(date +%s)
    if [ -n "${QUORIN_STAGE_FILE:-}" ]; then
        awk -v s=$((now - STEP_START)) -v n="$1" 'BEGIN { printf "%6.1f min  %s\n", s / 60, n }' \
            >>"$QUORIN_STAGE_FILE"
    fi
    STEP_START=$now
}
if [ -n "${QUORIN_STAGE_FILE:-}" ]; then rm -f "$QUORIN_STAGE_FILE"; fi

DEPS_ARGS=()
if [ "$ALL_SUITES" = ON ]; then DEPS_ARGS=(--all); fi
prefixes="$(bash scripts/windows-deps.sh "${DEPS_ARGS[@]}")"
step_done "bibliotecas de terceiros para mingw"

# Optimised, without debug information (it adds a quarter to every compile of
# a tree that a cold test run builds whole), at -O1: it compiles 15-25 % faster
# than -O2, and the floating-point rules, not the optimisation level, decide
# the results the digests below compare. Libraries compile in batches of
# eight sources, as in the Linux test trees.
cmake -G Ninja -S . -B "$BUILD" \
    -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/toolchain-mingw64.cmake" \
    -DQUORIN_MINGW_PREFIX="$prefixes" -DQUORIN_WINDOWS_ALL_SUITES="$ALL_SUITES" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -DNDEBUG" \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -DNDEBUG" -DQUORIN_WERROR=ON -DQUORIN_UNITY=8 >/dev/null
if [ "$ALL_SUITES" = ON ]; then
    cmake --build "$BUILD" -j "$JOBS"
else
    cmake --build "$BUILD" -j "$JOBS" --target quorin_windows_ci
fi
step_done "árvore do Windows"

# The script machine's conformance programs are compared with the Linux
# build's: the Linux suites come from the Linux test tree (the sanitizer tree
# the test command builds first), built here when it is missing.
CONFORMANCE=(core_script_conformance_numbers_test core_script_conformance_text_test
    core_script_conformance_control_test core_script_conformance_containers_test)
LINUX_BUILD="${QUORIN_LINUX_BUILD:-build/asan}"
if [ ! -f "$LINUX_BUILD/build.ninja" ]; then
    # shellcheck source=scripts/configure.sh
    source scripts/configure.sh
    quorin_configure sanitize "$LINUX_BUILD"
fi
cmake --build "$LINUX_BUILD" -j "$JOBS" --target "${CONFORMANCE[@]}"
export LINUX_BUILD CONFORMANCE_LIST="${CONFORMANCE[*]}"
step_done "programas de conformidade do Linux"

export WINEPREFIX="$PWD/$BUILD/wine-prefix"
export WINEDEBUG=-all
# A program that crashes ends at once instead of waiting on Wine's debugger,
# which starts without a console and never returns, so CTest sees the failure.
export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
export BUILD JOBS
# Wine trashes into the XDG trash of the Linux side: the tests' trash stays
# inside the build tree.
export XDG_DATA_HOME="$PWD/$BUILD/test-tmp/xdg-data"
mkdir -p "$WINEPREFIX" "$XDG_DATA_HOME"

# Started processes are asked to close through their windows, and Wine makes
# windows only with a display: the Wine server, its services and every suite
# share one Xvfb server, without key auto-repeat ("-r"), so a key a suite
# holds down is one press.
xvfb-run -a -s "-screen 0 1280x1024x24 -r -noreset" bash -s <<'RUN'
set -euo pipefail
# One Wine server for the whole run instead of one per test program; it
# refuses to start (and the one already serving this prefix is used) when a
# previous run's server is still there.
wineserver --persistent=300 >/dev/null 2>&1 || true
trap 'wineserver --kill >/dev/null 2>&1 || true' EXIT
# Makes the prefix on the first run and starts Wine's own services on every
# run: started later by a test instead, they would keep that test's output
# pipe open and CTest would wait for it until the timeout.
wineboot --init >/dev/null 2>&1
# A failing suite fails the run, unless its failure is a known flake, as on
# Linux (scripts/suites.sh).
source scripts/suites.sh
quorin_run_suites "$BUILD" windows -j "$JOBS" -LE wine_skip --timeout 600

# The deterministic math gives the same bits in both builds: one program,
# compiled with the tree's floating-point rules by the Linux compiler and by
# mingw, prints a digest per function, and the two printouts must be equal.
digests="$BUILD/determinism"
mkdir -p "$digests"
sources=(tests/core/foundation/determinism/libm_digests.cpp core/foundation/libm_*.cpp
    core/foundation/sha256.cpp)
flags=(-std=c++20 -O2 -ffp-contract=off -fno-fast-math -I.)
c++ "${flags[@]}" "${sources[@]}" -o "$digests/libm_digests"
x86_64-w64-mingw32-g++-posix -static "${flags[@]}" "${sources[@]}" -o "$digests/libm_digests.exe"
"$digests/libm_digests" >"$digests/linux.txt"
wine "$digests/libm_digests.exe" | tr -d '\r' >"$digests/windows.txt"
if ! diff -u "$digests/linux.txt" "$digests/windows.txt"; then
    echo "test-windows: a matematica deterministica difere entre Linux e Windows" >&2
    exit 1
fi
echo "test-windows: matematica deterministica igual nos dois builds ($(wc -l <"$digests/linux.txt") funcoes)"

# Each conformance case's output, fault and canonical machine state, as one
# digest per case and mode, from both builds.
rm -f "$digests"/script-*.txt
for suite in $CONFORMANCE_LIST; do
    # A suite that fails says which one and on which side before the run ends.
    if ! QUORIN_SCRIPT_DIGESTS="$PWD/$digests/script-linux.txt" \
        "$LINUX_BUILD/tests/core/script/$suite" >"$digests/$suite-linux.out" 2>&1; then
        tail -n 40 "$digests/$suite-linux.out" >&2
        echo "test-windows: $suite falhou no Linux" >&2
        exit 1
    fi
    if ! QUORIN_SCRIPT_DIGESTS="$(winepath -w "$PWD/$digests/script-windows.txt")" \
        wine "$BUILD/tests/core/script/$suite.exe" >"$digests/$suite-windows.out" 2>&1; then
        tail -n 40 "$digests/$suite-windows.out" >&2
        echo "test-windows: $suite falhou no Windows" >&2
        exit 1
    fi
done
if [ ! -s "$digests/script-linux.txt" ] ||
    ! diff -u "$digests/script-linux.txt" "$digests/script-windows.txt"; then
    echo "test-windows: os programas de conformidade diferem entre Linux e Windows" >&2
    exit 1
fi
echo "test-windows: programas de conformidade iguais nos dois builds ($(wc -l <"$digests/script-linux.txt") casos)"
RUN
step_done "suites sob o Wine e comparações com o Linux"
