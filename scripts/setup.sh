#!/usr/bin/env bash
# Installs the Debian packages that the build, the tests, the fuzzers and the
# benchmarks need. Idempotent: returns at once when everything is present.
# With --amostra <árvore> (a configured build tree) it then builds the sample
# project's generator there and makes or updates the sample project described
# by studio/sample/amostra.json in <árvore>/amostra (a second run changes nothing).
set -euo pipefail

SAMPLE_TREE=""
if [ "${1:-}" = "--amostra" ]; then
    SAMPLE_TREE="${2:?setup: --amostra pede a pasta de uma árvore de build configurada.}"
fi

PACKAGES=(
    libsquish-dev mate-backgrounds
    build-essential cmake ninja-build ccache git pkg-config
    clang libclang-rt-14-dev lld
    libgtest-dev libgmock-dev googletest libbenchmark-dev
    libdeflate-dev
    rapidjson-dev libssl-dev
    libcurl4-openssl-dev
    openssl
    musl-tools
    xvfb xauth
    xdotool xclip
    # The terrain suite's drag source for files dropped on the editor window.
    python3-xlib
    fontconfig fonts-dejavu-core
    fonts-material-design-icons-iconfont
    libsdl2-dev libgl-dev libgl1-mesa-dri libstb-dev
    liblua5.4-dev
    libmeshoptimizer-dev
    libpng-dev pngcheck imagemagick
    glslang-tools
    glslang-dev
    libassimp-dev libtinygltf-dev
    qhull-bin libqhull-dev assimp-utils
    libbullet-dev
    libsndfile1-dev libvorbis-dev vorbis-tools sox flac lame
    mingw-w64 g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix wine wine64
    mesa-vulkan-drivers
)

# The MCP end-to-end suite drives quorin_mcp with the official client SDK and
# the inspector's command line, pinned by tests/mcp/client/package-lock.json.
MCP_CLIENT="$(cd "$(dirname "$0")/.." && pwd)/tests/mcp/client"
if command -v npm >/dev/null &&
    ! [ "$MCP_CLIENT/node_modules/.package-lock.json" -nt "$MCP_CLIENT/package-lock.json" ]; then
    (cd "$MCP_CLIENT" && npm ci --no-audit --no-fund --loglevel=error)
fi

# The script tool's language-server suite drives quorin_script --lsp with
# vscode-jsonrpc, pinned by tests/script_tool/client/package-lock.json.
LSP_CLIENT="$(cd "$(dirname "$0")/.." && pwd)/tests/script_tool/client"
if command -v npm >/dev/null &&
    ! [ "$LSP_CLIENT/node_modules/.package-lock.json" -nt "$LSP_CLIENT/package-lock.json" ]; then
    (cd "$LSP_CLIENT" && npm ci --no-audit --no-fund --loglevel=error)
fi

# The glTF fixture test writes its files with glTF-Transform and checks them
# with the Khronos validator, pinned by
# tests/core/gpu_assets/client/package-lock.json.
GLTF_CLIENT="$(cd "$(dirname "$0")/.." && pwd)/tests/core/gpu_assets/client"
if command -v npm >/dev/null &&
    ! [ "$GLTF_CLIENT/node_modules/.package-lock.json" -nt "$GLTF_CLIENT/package-lock.json" ]; then
    (cd "$GLTF_CLIENT" && npm ci --no-audit --no-fund --loglevel=error)
fi

missing=()
for p in "${PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -ne 0 ]; then
    echo "setup: instalando ${missing[*]}"
    SUDO=""
    if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
    export DEBIAN_FRONTEND=noninteractive
    $SUDO apt-get update -qq
    $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

if [ -n "$SAMPLE_TREE" ]; then
    SAMPLE_TREE="$(cd "$SAMPLE_TREE" && pwd)"
    cd "$(dirname "$0")/.."
    echo "setup: gerando o projeto de amostra em $SAMPLE_TREE/amostra"
    cmake --build "$SAMPLE_TREE" -j "${QUORIN_JOBS:-$(nproc)}" --target quorin_sample_project
    "$SAMPLE_TREE/studio/sample/quorin_sample_project" studio/sample/amostra.json \
        "$SAMPLE_TREE/amostra"
fi
