#!/usr/bin/env bash
# Starts the real program in a real X server, waits for its window, sends it Esc, and checks
# that the program ended with status 0.
# Usage: xvfb-esc.sh PATH_TO_QUAVERO
set -uo pipefail
program=$1

source "$(dirname "${BASH_SOURCE[0]}")/xvfb-session.sh"
export SDL_AUDIODRIVER=dummy

"$program" >"$work/quavero.log" 2>&1 &
player=$!

window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Quavero$' 2>/dev/null | head -n 1)
[ -n "$window" ] || fail "the main window did not appear"
# No window manager here: give the window the input focus ourselves, then press Esc.
xdotool windowfocus --sync "$window" 2>/dev/null || true
press_escape "$window"

for _ in $(seq 1 100); do
    kill -0 "$player" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$player" 2>/dev/null && fail "the program is still running 10 s after Esc"
wait "$player"
status=$?
player=
[ "$status" -eq 0 ] || fail "the program ended with status $status"
echo "ok: window $window appeared, Esc closed it, status 0"
