#!/usr/bin/env bash
# The main job: sets up, builds and runs the most complete program we have.
# Until the world editor exists, that is the MCP server quorin_mcp, serving on
# this terminal's standard input and output as an MCP client would start it;
# arguments pass through (for example --catalogo prints the tool catalogue).
set -euo pipefail
cd "$(dirname "$0")/.."
JOBS="${QUORIN_JOBS:-$(nproc)}"
source scripts/configure.sh
bash scripts/setup.sh >&2
quorin_configure release build/release
cmake --build build/release -j "$JOBS" --target quorin_mcp >&2
exec build/release/mcp/quorin_mcp "$@"
