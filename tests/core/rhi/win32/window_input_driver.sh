#!/usr/bin/env bash
# Runs the window test program's input case under Wine and drives its window
# from the X side with xdotool: the key A, pointer moves, a left click and
# Escape. The program checks that they arrive as its input events and exits
# with its test result.
set -euo pipefail
program="$1"
export QUORIN_XDOTOOL_DRIVEN=1
wine "$program" --gtest_filter='*KeysAndMouseFromXdotool*' &
pid=$!
window=""
for _ in $(seq 1 300); do
    window="$(xdotool search --name '^quorin-input$' 2>/dev/null | head -n1 || true)"
    [ -n "$window" ] && break
    if ! kill -0 "$pid" 2>/dev/null; then break; fi
    sleep 0.1
done
if [ -z "$window" ]; then
    echo "window_input_driver: a janela de teste nao apareceu" >&2
    kill "$pid" 2>/dev/null || true
    wait "$pid" || true
    exit 1
fi
sleep 0.5
xdotool windowfocus "$window" 2>/dev/null || true
xdotool mousemove --window "$window" 60 60
sleep 0.2
xdotool mousemove --window "$window" 90 80
sleep 0.2
# Through the X test extension, as a real button: Wine ignores button events
# sent to a window directly.
xdotool mousedown 1
sleep 0.2
xdotool mouseup 1
sleep 0.2
xdotool keydown a
sleep 0.2
xdotool keyup a
sleep 0.3
xdotool key Escape
wait "$pid"
