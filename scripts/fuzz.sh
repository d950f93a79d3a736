#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer + UBSan) and runs them.
#   bash scripts/fuzz.sh [seconds] [tree]          each target for <seconds> (default 10)
#   bash scripts/fuzz.sh --total <seconds> [tree]  all targets within <seconds> of wall time
# The second form is what the test command uses: the budget stays the same as
# targets are added, each target getting an equal share of the machine's cores
# (at least QUORIN_FUZZ_MIN_SECONDS, default 3). The tree defaults to build/asan,
# shared with the test command. Findings are kept in <tree>/fuzz-findings.
set -euo pipefail
cd "$(dirname "$0")/.."
JOBS="${QUORIN_JOBS:-$(nproc)}"
source scripts/configure.sh

TOTAL=""
if [ "${1:-}" = "--total" ]; then
    TOTAL="${2:?fuzz: --total pede o numero de segundos}"
    shift 2
fi
SECONDS_EACH="${1:-10}"
TREE="${2:-build/asan}"

shopt -s nullglob
targets=()
for source in fuzz/fuzz_*.cpp; do targets+=("$(basename "$source" .cpp)"); done
[ ${#targets[@]} -gt 0 ] || exit 0

# Targets run side by side, one a core; a budget is shared out between them.
PARALLEL="$JOBS"
if [ -n "$TOTAL" ]; then
    rounds=$(((${#targets[@]} + PARALLEL - 1) / PARALLEL))
    SECONDS_EACH=$((TOTAL / rounds))
    MIN="${QUORIN_FUZZ_MIN_SECONDS:-3}"
    [ "$SECONDS_EACH" -ge "$MIN" ] || SECONDS_EACH="$MIN"
fi

quorin_configure sanitize "$TREE"
cmake --build "$TREE" -j "$JOBS" --target "${targets[@]}"

mkdir -p "$TREE/fuzz-findings"
echo "fuzz: ${#targets[@]} alvos, ${SECONDS_EACH}s cada, $PARALLEL por vez"

run_one() {
    local name="$1"
    local corpus="$TREE/fuzz-corpus/$name"
    mkdir -p "$corpus"
    local seeds=()
    if [ -d "fuzz/seeds/${name#fuzz_}" ]; then seeds=("fuzz/seeds/${name#fuzz_}"); fi
    "$TREE/fuzz/$name" -max_total_time="$SECONDS_EACH" -rss_limit_mb=2048 -print_final_stats=0 \
        -artifact_prefix="$TREE/fuzz-findings/$name-" "$corpus" "${seeds[@]}" \
        >"$TREE/fuzz-findings/$name.log" 2>&1
}

failed=()
pids=()
names=()
wait_one() {
    # Waits for the oldest running target and records a failure.
    local pid="${pids[0]}" name="${names[0]}"
    pids=("${pids[@]:1}")
    names=("${names[@]:1}")
    if ! wait "$pid"; then failed+=("$name"); fi
}
for name in "${targets[@]}"; do
    if [ ${#pids[@]} -ge "$PARALLEL" ]; then wait_one; fi
    run_one "$name" &
    pids+=($!)
    names+=("$name")
done
while [ ${#pids[@]} -gt 0 ]; do wait_one; done

for name in "${failed[@]}"; do
    tail -40 "$TREE/fuzz-findings/$name.log"
    echo "fuzz: $name encontrou uma falha"
done
[ ${#failed[@]} -eq 0 ]
