#!/usr/bin/env bash
# Runs the pickers' test program under Wine and answers each dialog it shows
# from the X side with xdotool: it waits for the dialog by its title, types a
# path and presses Enter, or presses Escape to cancel, then waits for the
# dialog to close. The program checks the results and exits with its verdict.
set -euo pipefail
program="$1"
folder="$(mktemp -d "${TMPDIR:-/tmp}/quorin-pickers.XXXXXX")"
: >"$folder/relevo_é.png"
mkdir "$folder/pasta_é"
# Wine reads the keyboard map when the program starts: the accented letter
# must already be on a key of its own then, since xdotool's remapping while
# typing is not seen by Wine, and a letter behind AltGr sometimes arrives
# without it. The spare key beside the left Shift gets it for this run; the
# plain layout comes back at the end.
pid=""
# shellcheck disable=SC2317 # run by the trap
cleanup() {
    if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill "$pid" 2>/dev/null || true; fi
    setxkbmap -layout us || true
    rm -rf "$folder"
}
trap cleanup EXIT
setxkbmap -layout us -print |
    sed '/xkb_symbols/s/};/ key <LSGT> { [ eacute, Eacute ] }; };/' |
    xkbcomp -w 0 - "$DISPLAY"

export QUORIN_XDOTOOL_DRIVEN=1
QUORIN_PICKER_DIR="$(winepath -w "$folder")"
export QUORIN_PICKER_DIR
wine "$program" --gtest_filter='FilePickers.DialogsAnsweredFromXdotool' &
pid=$!

# answer <title regex> <text to type, empty for Escape>
answer() {
    local window=""
    for _ in $(seq 1 150); do
        window="$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n1 || true)"
        [ -n "$window" ] && break
        if ! kill -0 "$pid" 2>/dev/null; then break; fi
        sleep 0.1
    done
    if [ -z "$window" ]; then
        echo "file_pickers_driver: o seletor \"$1\" nao apareceu" >&2
        exit 1
    fi
    sleep 0.5
    xdotool windowfocus --sync "$window" 2>/dev/null || true
    if [ -n "$2" ]; then
        xdotool type --delay 15 "$2"
        sleep 0.2
        xdotool key Return
    else
        xdotool key Escape
    fi
    for _ in $(seq 1 100); do
        xdotool search --onlyvisible --name "$1" >/dev/null 2>&1 || return 0
        sleep 0.1
    done
    echo "file_pickers_driver: o seletor \"$1\" nao fechou" >&2
    exit 1
}

answer '^Escolha o heightmap' "$QUORIN_PICKER_DIR\\relevo_é.png"
answer '^Salvar o mapa como$' "novo_é"
answer '^Salvar o mapa como$' ""
answer '^Escolha o ZIP do material' "$QUORIN_PICKER_DIR\\relevo_é.png"
answer '^Escolha a pasta do teste$' "$QUORIN_PICKER_DIR\\pasta_é"
answer '^Escolha a pasta do teste$' ""
status=0
wait "$pid" || status=$?
pid=""
exit "$status"
