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
frames=66150
bytes=$((frames * 4))
le32() { printf "\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $((($1 >> 8) & 255)))\\x$(printf %02x $((($1 >> 16) & 255)))\\x$(printf %02x $((($1 >> 24) & 255)))"; }
{
    printf 'RIFF'; le32 $((36 + bytes)); printf 'WAVEfmt '; le32 16
    printf '\x01\x00\x02\x00'; le32 44100; le32 176400; printf '\x04\x00\x10\x00'
    printf 'data'; le32 "$bytes"
    head -c "$bytes" /dev/zero
} >"$work/tone.wav"

QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$program" "$work/tone.wav" >"$work/quavero.log" 2>&1 &
player=$!

if ! /usr/bin/python3 "$here/atspi-tree.py" 30 "$player" ${QUAVERO_ATSPI_DUMP:-}; then
    if ! kill -0 "$server" 2>/dev/null; then
        echo "the X server is gone; its log:"
        cat "$work/xvfb.log"
    fi
    fail "the accessible tree is not as it should be"
fi
