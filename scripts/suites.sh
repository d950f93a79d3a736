#!/usr/bin/env bash
# Runs a build tree's CTest suites once; sourced by test.sh and test-windows.sh.
#   quorin_run_suites <tree> <name> [ctest arguments...]
# A failing suite runs a second time only when its failure is one of the known
# flakes in tests/known_flakes.txt (its name and, where the line gives one, a
# text of its output); the rerun is appended to build/reruns.txt, which the
# test command prints at its end. Any other failure returns 1 at once, naming
# the suites, without a second run.

QUORIN_ROOT="${QUORIN_ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}"
QUORIN_RERUNS="${QUORIN_RERUNS:-$QUORIN_ROOT/build/reruns.txt}"

# Reads CTest's JUnit report and the flake list; prints "rerun <suite>" for a
# failure the list allows and "fault <suite>" for any other.
quorin_classify_failures() {
    python3 - "$1" "$QUORIN_ROOT/tests/known_flakes.txt" <<'PY'
import fnmatch, sys, xml.etree.ElementTree as ET

flakes = []
with open(sys.argv[2], encoding="utf-8") as f:
    for line in f:
        line = line.rstrip("\n")
        if not line.strip() or line.lstrip().startswith("#"):
            continue
        fields = [x.strip() for x in line.split("|", 2)]
        if len(fields) != 3 or not fields[0] or not fields[2]:
            sys.exit(f"known_flakes.txt: linha mal formada: {line}")
        flakes.append(fields)

for case in ET.parse(sys.argv[1]).getroot().iter("testcase"):
    if case.get("status") in ("run", "disabled"):
        continue
    name = case.get("name", "")
    out = case.findtext("system-out") or ""
    known = any(fnmatch.fnmatchcase(name, pattern) and (not text or text in out)
                for pattern, text, _ in flakes)
    print(("rerun " if known else "fault ") + name)
PY
}

quorin_run_suites() {
    local tree="$1" name="$2"
    shift 2
    local junit="$tree/$name.junit.xml"
    rm -f "$junit"
    # CTest starts the longest suites first when it knows their times, so
    # that a long one does not start last and run on alone. A tree that has
    # run no suite yet (every fresh clone) gets the times of a two-core run
    # (tests/suite_costs.txt); a suite missing there counts as a short one.
    local costs="$tree/Testing/Temporary/CTestCostData.txt"
    if [ ! -s "$costs" ] && [ -s "$QUORIN_ROOT/tests/suite_costs.txt" ]; then
        mkdir -p "$(dirname "$costs")"
        cp "$QUORIN_ROOT/tests/suite_costs.txt" "$costs"
    fi
    # The whole output of a failed suite, so a flake's text at its end is seen.
    ctest --test-dir "$tree" --output-on-failure --test-output-size-failed 4194304 \
        --output-junit "$(realpath -m "$junit")" "$@" && return 0
    if [ ! -s "$junit" ]; then
        echo "suites: o CTest de $tree terminou sem relatório" >&2
        return 1
    fi
    local verdict
    verdict="$(quorin_classify_failures "$junit")" || return 1
    local faults reruns
    faults="$(sed -n 's/^fault //p' <<<"$verdict")"
    reruns="$(sed -n 's/^rerun //p' <<<"$verdict")"
    if [ -n "$faults" ]; then
        echo "suites: falharam (sem segunda execução, fora da lista de falhas conhecidas):" >&2
        sed 's/^/  /' <<<"$faults" >&2
        return 1
    fi
    if [ -z "$reruns" ]; then
        echo "suites: o CTest de $tree falhou sem nenhuma suite com falha no relatório" >&2
        return 1
    fi
    local regex
    regex="^($(sed 's/[][\.*^$+?(){}|]/\\&/g' <<<"$reruns" | paste -sd '|'))\$"
    mkdir -p "$(dirname "$QUORIN_RERUNS")"
    sed "s|^|$name: |" <<<"$reruns" >>"$QUORIN_RERUNS"
    echo "suites: segunda execução das falhas conhecidas:" $reruns
    ctest --test-dir "$tree" --output-on-failure -R "$regex" "$@"
}

# The ten slowest suites of the given JUnit reports, with their seconds.
quorin_slowest_suites() {
    python3 - "$@" <<'PY'
import sys, xml.etree.ElementTree as ET
cases = []
for path in sys.argv[1:]:
    try:
        root = ET.parse(path).getroot()
    except (OSError, ET.ParseError):
        continue
    cases += [(float(c.get("time", 0)), c.get("name", "")) for c in root.iter("testcase")]
for seconds, name in sorted(cases, reverse=True)[:10]:
    print(f"  {seconds:7.0f} s  {name}")
PY
}
