#!/usr/bin/env bash
# Installs the Debian packages that the build, the tests, the fuzzers and the
# benchmarks need. Idempotent: returns at once when everything is present.
set -euo pipefail

PACKAGES=(
    build-essential cmake ninja-build ccache git pkg-config
    clang libclang-rt-14-dev
    libgtest-dev libgmock-dev googletest libbenchmark-dev
    libdeflate-dev
    rapidjson-dev libssl-dev
    musl-tools
    xvfb xauth
    fontconfig fonts-dejavu-core
    libsdl2-dev libgl-dev libgl1-mesa-dri libstb-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

echo "setup: instalando ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
