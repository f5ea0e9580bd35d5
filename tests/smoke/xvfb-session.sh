# Sourced by the smoke tests that show windows: test-session.sh's work folder and `fail`, a
# private X server and a private configuration folder for the program, all removed again when
# the test ends.
source "$(dirname "${BASH_SOURCE[0]}")/test-session.sh"

# The server picks a free display itself and writes its number once it accepts connections, so
# parallel runs cannot take the same one. It takes the lowest number without a lock file, though,
# and gives up where a server whose lock file is gone still holds that number; then a number of
# our own choosing, with neither lock nor socket, is tried instead. Either way the display must
# show this server's own screen size before the test goes on. -noreset: by default the server
# resets when its last client leaves (the check below is one), and a client that connects during
# the reset can be turned away.
our_screen() {
    # grep reads to the end: with pipefail, one that stops early fails the pipe with SIGPIPE.
    xdpyinfo -display ":$1" 2>/dev/null | grep 'dimensions: *1024x768 ' >/dev/null
}
start_server() { # [DISPLAY_NUMBER]
    : >"$work/display"
    if [ $# -eq 0 ]; then
        Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/display" \
            >"$work/xvfb.log" 2>&1 &
    else
        Xvfb ":$1" -screen 0 1024x768x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
    fi
    server=$!
    display=
    for _ in $(seq 1 200); do
        if [ $# -eq 0 ]; then
            read -r display <"$work/display" && break # a whole line: the server is ready
            display=
        elif our_screen "$1"; then
            display=$1
            break
        fi
        kill -0 "$server" 2>/dev/null || break
        sleep 0.05
    done
    [ -n "$display" ] && our_screen "$display" && return 0
    kill "$server" 2>/dev/null
    server=
    display=
    return 1
}
if ! start_server; then
    for _ in 1 2 3 4 5; do
        number=$((100 + RANDOM % 800))
        [ -e "/tmp/.X$number-lock" ] || [ -e "/tmp/.X11-unix/X$number" ] && continue
        start_server "$number" && break
    done
fi
if [ -z "$display" ]; then
    cat "$work/xvfb.log"
    fail "the X server did not start"
fi
export DISPLAY=":$display"
unset QT_QPA_PLATFORM
export XDG_CONFIG_HOME="$work/config"
# Associating writes the desktop's files of the user: these, never the real user's.
export XDG_DATA_HOME="$work/data" XDG_CONFIG_DIRS="$work/config-dirs"

# Esc to WINDOW. The player closes on the press; xdotool, finding the window gone, then sends no
# release, and the server would hold Esc down (it never resets while clients remain): with
# auto-repeat, the next player's window would get Esc as soon as it has the focus.
press_escape() { # WINDOW
    xdotool key --window "$1" Escape 2>/dev/null
    xdotool keyup Escape 2>/dev/null
}
