#!/usr/bin/env bash
# Runs one cross-built test program under Wine for CTest: the Windows tree's
# emulator. The program's output goes through a file, printed when it ends:
# Wine's console host of a child started without a window can outlive the
# program that started it while holding that program's standard error, so a
# pipe handed to the program would stay open and CTest would wait for it
# until its time-out. The program gets 590 s, within CTest's 600.
set -u
log="$(mktemp "${TMPDIR:-/tmp}/quorin-wine-test.XXXXXX")"
timeout -k 10 590 wine "$@" >"$log" 2>&1
code=$?
cat "$log"
rm -f "$log"
exit "$code"
