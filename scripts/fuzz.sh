#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer + UBSan) and runs them.
#   bash scripts/fuzz.sh [seconds] [tree]          each target for <seconds> (default 10)
#   bash scripts/fuzz.sh --total <seconds> [tree]  targets within <seconds> of wall time
#   bash scripts/fuzz.sh --plan --total <seconds>  prints what the second form would run
# The second form is what the test command uses. A second or two per target
# only proves that a target starts, so within the budget the targets take
# turns: each round runs one target a core for at least
# QUORIN_FUZZ_MIN_SECONDS (default 20), as many rounds as the budget holds.
# When that cannot cover every target, the targets (in name order, as a ring)
# are cut into groups of that size and the commit (`git rev-parse HEAD`, or
# QUORIN_FUZZ_COMMIT) picks the group, so a rerun of one commit fuzzes the same
# targets and other commits move on to others; the group and its targets are
# printed. The tree defaults to build/asan, shared with the test command.
# Findings are kept in <tree>/fuzz-findings.
set -euo pipefail
cd "$(dirname "$0")/.."
JOBS="${QUORIN_JOBS:-$(nproc)}"

PLAN=""
TOTAL=""
while [ $# -gt 0 ]; do
    case "$1" in
        --plan) PLAN=1 && shift ;;
        --total)
            TOTAL="${2:?fuzz: --total pede o numero de segundos}"
            shift 2
            ;;
        *) break ;;
    esac
done
SECONDS_EACH="${1:-10}"
TREE="${2:-build/asan}"

shopt -s nullglob
targets=()
for source in fuzz/fuzz_*.cpp; do
    name="${source##*/}"
    targets+=("${name%.cpp}")
done
[ ${#targets[@]} -gt 0 ] || exit 0

# Targets run side by side, one a core; a budget is shared out in rounds.
PARALLEL="$JOBS"
if [ -n "$TOTAL" ]; then
    count=${#targets[@]}
    rounds=$((TOTAL / ${QUORIN_FUZZ_MIN_SECONDS:-20}))
    [ "$rounds" -ge 1 ] || rounds=1
    all_rounds=$(((count + PARALLEL - 1) / PARALLEL))
    if [ "$rounds" -ge "$all_rounds" ]; then
        SECONDS_EACH=$((TOTAL / all_rounds))
    else
        SECONDS_EACH=$((TOTAL / rounds))
        size=$((rounds * PARALLEL))
        groups=$(((count + size - 1) / size))
        commit="${QUORIN_FUZZ_COMMIT:-$(git rev-parse HEAD 2>/dev/null || true)}"
        group=0
        # Eight hex digits fit the shell's arithmetic.
        if [[ "$commit" =~ ^[0-9a-fA-F]{8} ]]; then group=$((16#${commit:0:8} % groups)); fi
        # The last group wraps round to the first targets instead of running short.
        turn=()
        for ((k = 0; k < size; k++)); do turn+=("${targets[$(((group * size + k) % count))]}"); done
        targets=("${turn[@]}")
        echo "fuzz: commit ${commit:0:12}, grupo $((group + 1)) de $groups: ${targets[*]}"
    fi
fi
if [ -n "$PLAN" ]; then
    echo "fuzz: ${#targets[@]} alvos, ${SECONDS_EACH}s cada, $PARALLEL por vez"
    exit 0
fi

# shellcheck source=scripts/configure.sh
source scripts/configure.sh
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
