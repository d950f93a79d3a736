#!/usr/bin/env bash
# The main job: sets up, builds the optimised tree, makes the sample project
# (build/release/amostra, described by studio/sample/amostra.json) and opens it
# in the world editor quorin_studio. Without a display the editor runs once
# on a private Xvfb server and photographs itself (--editor-capture) into
# build/editor-workspace.png instead. Until the tree has the editor, the MCP
# server quorin_mcp serves this terminal's standard input and output as an MCP
# client would start it. Arguments pass through to the program run (for
# example --desempenho to the editor, --catalogo to quorin_mcp).
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT="$PWD"
JOBS="${QUORIN_JOBS:-$(nproc)}"
source scripts/configure.sh
bash scripts/setup.sh >&2
quorin_configure release build/release

if ! ninja -C build/release -t targets all 2>/dev/null | grep -q '^quorin_studio:'; then
    echo "run: o editor de mundos ainda não está nesta árvore; abrindo o quorin_mcp." >&2
    cmake --build build/release -j "$JOBS" --target quorin_mcp >&2
    exec build/release/mcp/quorin_mcp "$@"
fi

cmake --build build/release -j "$JOBS" --target quorin_studio >&2
bash scripts/setup.sh --amostra build/release >&2
STUDIO="$ROOT/build/release/studio/quorin_studio"
# The editor takes the project from its working folder.
cd build/release/amostra

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    exec "$STUDIO" "$@"
fi

# No display: a private Xvfb, which picks a free display number itself and
# writes it to the descriptor it is given once it accepts clients.
command -v Xvfb >/dev/null || {
    echo "run: não há tela nem Xvfb; instale o pacote xvfb ou rode numa sessão gráfica." >&2
    exit 1
}
SCRATCH="$(mktemp -d)"
XVFB_PID=""
cleanup() {
    if [ -n "$XVFB_PID" ]; then kill "$XVFB_PID" 2>/dev/null || true; fi
    rm -rf "$SCRATCH"
}
trap cleanup EXIT
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$SCRATCH/tela" >/dev/null 2>&1 &
XVFB_PID=$!
for _ in $(seq 100); do
    [ -s "$SCRATCH/tela" ] && break
    kill -0 "$XVFB_PID" 2>/dev/null || break
    sleep 0.1
done
if ! [ -s "$SCRATCH/tela" ]; then
    echo "run: o Xvfb não abriu uma tela." >&2
    exit 1
fi
export DISPLAY=":$(tr -d '[:space:]' <"$SCRATCH/tela")"
OUTPUT="$ROOT/build/editor-workspace.png"
echo "run: sem tela; o editor abre a amostra no Xvfb em $DISPLAY e se fotografa em $OUTPUT" >&2
status=0
"$STUDIO" --editor-capture --output "$OUTPUT" "$@" || status=$?
if [ "$status" -eq 0 ]; then
    echo "run: captura do editor salva em $OUTPUT" >&2
else
    echo "run: o editor terminou com o código $status." >&2
fi
exit "$status"
