#!/usr/bin/env bash
# Starts the real program on a session bus of the test's own and drives it with gdbus, as a
# desktop's media keys and sound menu do: its MPRIS names, play and pause, the next entry,
# opening a file, the announced changes, and Quit ending the program with status 0.
# Usage: mpris-gdbus.sh PATH_TO_QUAVERO
set -uo pipefail
program=$1

if [ -z "${QUAVERO_PRIVATE_SESSION_BUS:-}" ]; then
    QUAVERO_PRIVATE_SESSION_BUS=1 exec dbus-run-session -- bash "${BASH_SOURCE[0]}" "$@"
fi

source "$(dirname "${BASH_SOURCE[0]}")/test-session.sh"
source "$(dirname "${BASH_SOURCE[0]}")/silent-wave.sh"

# Waves of 20 s, silent: long enough that none ends while the test looks at it.
write_silent_wave "$work/one.wav" $((44100 * 20))
cp "$work/one.wav" "$work/two.wav"
cp "$work/one.wav" "$work/third one.wav"

export QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy XDG_CONFIG_HOME="$work/config"
"$program" "$work/one.wav" "$work/two.wav" >"$work/quavero.log" 2>&1 &
player=$!

service=org.mpris.MediaPlayer2.quavero
bus() { gdbus call --session --dest "$service" --object-path /org/mpris/MediaPlayer2 "$@" 2>&1; }
get() { bus --method org.freedesktop.DBus.Properties.Get "$1" "$2"; }
# Polls until the command's output holds the text; the program answers in its own time.
await() {
    local expected=$1
    shift
    local output
    for _ in $(seq 1 200); do
        output=$("$@")
        case "$output" in *"$expected"*) return 0 ;; esac
        kill -0 "$player" 2>/dev/null || fail "the program ended early"
        sleep 0.05
    done
    fail "waited in vain for $expected from '$*': $output"
}

await true gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.NameHasOwner "$service"
gdbus monitor --session --dest "$service" >"$work/monitor.log" 2>&1 &
monitor=$!
await "Monitoring" cat "$work/monitor.log"

introspection=$(gdbus introspect --session --dest "$service" --object-path /org/mpris/MediaPlayer2)
for interface in org.mpris.MediaPlayer2 org.mpris.MediaPlayer2.Player; do
    grep -q "interface $interface {" <<<"$introspection" || fail "no interface $interface"
done
await "'Quavero'" get org.mpris.MediaPlayer2 Identity
await "'Paused'" get org.mpris.MediaPlayer2.Player PlaybackStatus

bus --method org.mpris.MediaPlayer2.Player.PlayPause >/dev/null
await "'Playing'" get org.mpris.MediaPlayer2.Player PlaybackStatus
bus --method org.mpris.MediaPlayer2.Player.Next >/dev/null
await "'two.wav'" get org.mpris.MediaPlayer2.Player Metadata
await "'Playing'" get org.mpris.MediaPlayer2.Player PlaybackStatus
bus --method org.mpris.MediaPlayer2.Player.Pause >/dev/null
await "'Paused'" get org.mpris.MediaPlayer2.Player PlaybackStatus
bus --method org.mpris.MediaPlayer2.Player.OpenUri "file://$work/third%20one.wav" >/dev/null
await "'third one.wav'" get org.mpris.MediaPlayer2.Player Metadata
refusal=$(bus --method org.mpris.MediaPlayer2.Player.OpenUri "http://example.org/a.mid")
grep -q InvalidArgs <<<"$refusal" || fail "a URI of another scheme was not refused: $refusal"

await "{'PlaybackStatus': <'Playing'>}" cat "$work/monitor.log"
await "'xesam:title': <'two.wav'>" cat "$work/monitor.log"

bus --method org.mpris.MediaPlayer2.Quit >/dev/null
for _ in $(seq 1 200); do
    kill -0 "$player" 2>/dev/null || break
    sleep 0.05
done
kill -0 "$player" 2>/dev/null && fail "the program is still running 10 s after Quit"
wait "$player"
status=$?
player=
[ "$status" -eq 0 ] || fail "the program ended with status $status"
echo "ok: MPRIS names, play, pause, next, open, changes announced, Quit ended with status 0"
