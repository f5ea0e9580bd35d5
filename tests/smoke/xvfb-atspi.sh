#!/usr/bin/env bash
# Starts the real program in a real X server with the accessibility bus of a private session
# bus, as a desktop with a screen reader runs it, and reads its accessible tree over AT-SPI.
# Usage: xvfb-atspi.sh PATH_TO_QUAVERO
set -uo pipefail
program=$1
here=$(dirname "${BASH_SOURCE[0]}")

if [ -z "${QUAVERO_PRIVATE_SESSION_BUS:-}" ]; then
    # A session bus of the test's own, ended with it.
    QUAVERO_PRIVATE_SESSION_BUS=1 exec dbus-run-session -- bash "${BASH_SOURCE[0]}" "$@"
fi

source "$here/xvfb-session.sh"
source "$here/silent-wave.sh"
export SDL_AUDIODRIVER=dummy

launcher=
end_accessibility() {
    [ -n "$launcher" ] && kill "$launcher" 2>/dev/null
    end_session
}
trap end_accessibility EXIT

/usr/libexec/at-spi-bus-launcher --launch-immediately >"$work/at-spi.log" 2>&1 &
launcher=$!
for _ in $(seq 1 200); do
    gdbus call --session --dest org.a11y.Bus --object-path /org/a11y/bus \
        --method org.a11y.Bus.GetAddress >/dev/null 2>&1 && break
    kill -0 "$launcher" 2>/dev/null || fail "the accessibility bus did not start"
    sleep 0.05
done

# A wave of 1.5 s, so that the track bar has a length to read.
write_silent_wave "$work/tone.wav" 66150

QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$program" "$work/tone.wav" >"$work/quavero.log" 2>&1 &
player=$!

if ! /usr/bin/python3 "$here/atspi-tree.py" 30 "$player" ${QUAVERO_ATSPI_DUMP:-}; then
    if ! kill -0 "$server" 2>/dev/null; then
        echo "the X server is gone; its log:"
        cat "$work/xvfb.log"
    fi
    fail "the accessible tree is not as it should be"
fi
