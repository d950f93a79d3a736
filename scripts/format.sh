#!/usr/bin/env bash
# Formats every C and C++ file of the tree with the root .clang-format.
set -euo pipefail
cd "$(dirname "$0")/.."
git ls-files '*.h' '*.hpp' '*.cpp' '*.c' | xargs -r clang-format -i
