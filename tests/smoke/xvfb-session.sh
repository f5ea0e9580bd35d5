# Sourced by the smoke tests: a work folder, a private X server and a private configuration
# folder for the program, all removed again when the test ends.
work=$(mktemp -d)
player=
server=
end_session() {
    [ -n "$player" ] && kill "$player" 2>/dev/null
    [ -n "$server" ] && kill "$server" 2>/dev/null
    rm -rf "$work"
}
trap end_session EXIT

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
