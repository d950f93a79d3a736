#!/usr/bin/env bash
# The main job: sets up, builds and runs the most complete program we have.
# Until the programs exist, that is the benchmark suite of the engine core.
set -euo pipefail
cd "$(dirname "$0")/.."
exec bash scripts/bench.sh "$@"
