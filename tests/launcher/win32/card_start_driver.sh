#!/usr/bin/env bash
# Starts the Windows launcher under Wine in a working folder whose settings
# list one project, clicks the world editor's card from the X side with
# xdotool, and checks that the project's editor (the stand-in Explorer, which
# records its arguments) was started with the window's centre and that the
# launcher ended with 0.
set -euo pipefail
launcher="$1"
stand_in="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/Jogo" "$work/trabalho/assets" "$work/trabalho/maps"
printf 'nome Jogo\r\n' >"$work/Jogo/projeto.quorin"
cp "$stand_in" "$work/Jogo/quorin_studio.exe"
printf 'lembrar 0\r\nprojeto %s\r\n' "$(winepath -w "$work/Jogo")" \
    >"$work/trabalho/maps/launcher.settings"
export QUORIN_STAND_IN_RECORD="$(winepath -w "$work/registro.txt")"
(cd "$work/trabalho" && exec wine "$launcher") &
pid=$!
window=""
for _ in $(seq 1 300); do
    window="$(xdotool search --onlyvisible --name '^QUORIN Engine Launcher$' 2>/dev/null | head -n1 || true)"
    [ -n "$window" ] && break
    if ! kill -0 "$pid" 2>/dev/null; then break; fi
    sleep 0.1
done
if [ -z "$window" ]; then
    echo "card_start_driver: a janela do launcher nao apareceu" >&2
    kill "$pid" 2>/dev/null || true
    exit 1
fi
sleep 3
# The first card of the home page at scale 1 in a 1280 x 760 window; the
# button goes through the X test extension, as Wine wants.
xdotool mousemove --window "$window" 362 448
sleep 0.5
xdotool mousedown 1
sleep 0.5
xdotool mouseup 1
status=0
for _ in $(seq 1 200); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then
    echo "card_start_driver: o launcher nao terminou depois do clique" >&2
    kill "$pid" 2>/dev/null || true
    status=1
fi
wait "$pid" || status=$?
for _ in $(seq 1 50); do
    [ -f "$work/registro.txt" ] && break
    sleep 0.1
done
if ! head -n1 "$work/registro.txt" 2>/dev/null | grep -q -- '--centro'; then
    echo "card_start_driver: o editor nao foi aberto com --centro" >&2
    status=1
fi
exit "$status"
