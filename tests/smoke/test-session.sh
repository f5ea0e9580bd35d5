# Sourced by the smoke tests: a work folder, removed again when the test ends together with the
# processes the test started (its $monitor, $player and $server, where set); and `fail`, which
# says what went wrong, shows the program's log and ends the test.
work=$(mktemp -d)
monitor=
player=
server=
end_session() {
    [ -n "$monitor" ] && kill "$monitor" 2>/dev/null
    [ -n "$player" ] && kill "$player" 2>/dev/null
    [ -n "$server" ] && kill "$server" 2>/dev/null
    rm -rf "$work"
}
trap end_session EXIT

fail() {
    echo "FAIL: $*"
    [ -s "$work/quavero.log" ] && cat "$work/quavero.log"
    exit 1
}
