#!/usr/bin/env bash
# Starts the real program in a real X server, waits for its window, sends it Esc, and checks
# that the program ended with status 0.
# Usage: xvfb-esc.sh PATH_TO_QUAVERO
set -uo pipefail
program=$1

work=$(mktemp -d)
cleanup() {
    [ -n "${player:-}" ] && kill "$player" 2>/dev/null
    [ -n "${server:-}" ] && kill "$server" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# A display number of our own, so parallel runs do not meet.
display=$((200 + RANDOM % 600))
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do
    display=$((display + 1))
done
Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
server=$!
for _ in $(seq 1 100); do
    [ -e "/tmp/.X11-unix/X$display" ] && break
    sleep 0.05
done
export DISPLAY=":$display"
unset QT_QPA_PLATFORM
export XDG_CONFIG_HOME="$work/config"
export SDL_AUDIODRIVER=dummy

"$program" >"$work/quavero.log" 2>&1 &
player=$!

window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Quavero$' 2>/dev/null | head -n 1)
if [ -z "$window" ]; then
    echo "FAIL: the main window did not appear"
    cat "$work/quavero.log"
    exit 1
fi
# No window manager here: give the window the input focus ourselves, then press Esc.
xdotool windowfocus --sync "$window" 2>/dev/null || true
xdotool key --window "$window" Escape 2>/dev/null

for _ in $(seq 1 100); do
    kill -0 "$player" 2>/dev/null || break
    sleep 0.1
done
if kill -0 "$player" 2>/dev/null; then
    echo "FAIL: the program is still running 10 s after Esc"
    exit 1
fi
wait "$player"
status=$?
player=
if [ "$status" -ne 0 ]; then
    echo "FAIL: the program ended with status $status"
    cat "$work/quavero.log"
    exit 1
fi
echo "ok: window $window appeared, Esc closed it, status 0"
