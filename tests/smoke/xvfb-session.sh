# Sourced by the smoke tests: a work folder, a private X server and a private configuration
# folder for the program, all removed again when the test ends; and `fail`, which says what went
# wrong, shows the program's log and ends the test.
work=$(mktemp -d)
player=
server=
end_session() {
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

# The server picks a free display itself and writes its number once it accepts connections, so
# parallel runs cannot take the same one.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
server=$!
display=
for _ in $(seq 1 200); do
    read -r display <"$work/display" && break # a whole line: the server is ready
    display=
    kill -0 "$server" 2>/dev/null || break
    sleep 0.05
done
if [ -z "$display" ]; then
    kill -0 "$server" 2>/dev/null || server=
    cat "$work/xvfb.log"
    fail "the X server did not start"
fi
export DISPLAY=":$display"
unset QT_QPA_PLATFORM
export XDG_CONFIG_HOME="$work/config"
