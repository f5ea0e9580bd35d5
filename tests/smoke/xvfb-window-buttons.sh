#!/usr/bin/env bash
# The title-bar buttons a standard window manager (openbox) gives the program's windows: the main
# window can be minimized but not maximized or resized; the About window, the cleanup dialog and
# the message boxes have the close box alone, so minimizing one of them cannot minimize the main
# window with it.
# Usage: xvfb-window-buttons.sh PATH_TO_QUAVERO
set -uo pipefail
program=$(realpath "$1")

source "$(dirname "${BASH_SOURCE[0]}")/xvfb-session.sh"
export SDL_AUDIODRIVER=dummy
export XDG_CACHE_HOME="$work/cache"

manager=
trap '[ -n "$manager" ] && kill "$manager" 2>/dev/null; end_session' EXIT
# A manager that could not take the display ends at once; it is started again a few times, and
# what the server said is shown if it never comes up.
managed() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep 'window id' >/dev/null; }
for _ in 1 2 3; do
    openbox --sm-disable >"$work/openbox.log" 2>&1 &
    manager=$!
    for _ in $(seq 1 100); do
        managed && break
        kill -0 "$manager" 2>/dev/null || break
        sleep 0.05
    done
    managed && break
    kill "$manager" 2>/dev/null
    wait "$manager" 2>/dev/null
    manager=
    sleep 0.2
done
managed || fail "openbox did not start: $(cat "$work/openbox.log")
the X server ($(kill -0 "$server" 2>/dev/null && echo running || echo gone)) said: $(cat "$work/xvfb.log")"

# What the window manager lets the user do with a window, as it announces it.
allowed() { xprop -id "$1" _NET_WM_ALLOWED_ACTIONS 2>/dev/null; }
# expect WINDOW NAME ACTION... : each ACTION is allowed; with !ACTION it is not.
expect() {
    local window=$1 name=$2
    shift 2
    local actions
    actions=$(allowed "$window")
    for action in "$@"; do
        case "$action" in
            !*) [[ "$actions" == *"_NET_WM_ACTION_${action#!},"* || "$actions" == *"_NET_WM_ACTION_${action#!}" ]] &&
                    fail "$name allows ${action#!}: $actions" ;;
            *) [[ "$actions" == *"_NET_WM_ACTION_$action"* ]] || fail "$name does not allow $action: $actions" ;;
        esac
    done
}
wait_for() { timeout 20 xdotool search --sync --onlyvisible --name "$1" 2>/dev/null | head -n 1; }
gone() {
    for _ in $(seq 1 100); do
        xdotool search --onlyvisible --name "$1" >/dev/null 2>&1 || return 0
        sleep 0.05
    done
    return 1
}

# Opens a menu of the main window by its access KEY: the popup is one more window of the player;
# the key is pressed again where it came before the window took input.
open_menu() {
    local shown
    shown=$(xdotool search --onlyvisible --pid "$player" 2>/dev/null | wc -l)
    for _ in 1 2 3 4 5; do
        xdotool windowactivate --sync "$main" 2>/dev/null
        xdotool key --clearmodifiers "$1" 2>/dev/null
        for _ in $(seq 1 20); do
            [ "$(xdotool search --onlyvisible --pid "$player" 2>/dev/null | wc -l)" -gt "$shown" ] &&
                return 0
            sleep 0.1
        done
    done
    fail "the menu of $1 did not open"
}

midi="$work/song.mid"
printf 'MThd\x00\x00\x00\x06\x00\x00\x00\x01\x01\xf4MTrk\x00\x00\x00\x0d' >"$midi"
printf '\x00\x90\x3c\x64\x82\x2c\x80\x3c\x00\x00\xff\x2f\x00' >>"$midi"
"$program" "$midi" >"$work/quavero.log" 2>&1 &
player=$!
main=$(wait_for '^song\.mid - Quavero$')
[ -n "$main" ] || fail "the main window did not appear"
expect "$main" "the main window" MINIMIZE CLOSE '!MAXIMIZE_HORZ' '!MAXIMIZE_VERT' '!RESIZE'

# Help, About from the keyboard.
open_menu alt+question
xdotool key Return 2>/dev/null
about=$(wait_for '^О программе$')
[ -n "$about" ] || fail "the About window did not appear"
expect "$about" "the About window" CLOSE '!MINIMIZE' '!MAXIMIZE_HORZ' '!MAXIMIZE_VERT'
# Asked to minimize it all the same (as a taskbar would), the window manager refuses: minimizing
# it would minimize the main window with it.
xdotool windowminimize "$about" 2>/dev/null
sleep 0.5
xprop -id "$main" WM_STATE | grep -q 'window state: Normal' ||
    fail "minimizing the About window minimized the main window: $(xprop -id "$main" WM_STATE)"
wmctrl -i -c "$about"
gone '^О программе$' || fail "the About window did not close from its close box"

# Options, the cleanup: its first confirmation, then the dialog.
open_menu alt+Cyrillic_pe
xdotool key Up Return 2>/dev/null
box=$(wait_for '^Подтвердите ваше идиотское решение$')
[ -n "$box" ] || fail "the first confirmation did not appear"
expect "$box" "the confirmation box" CLOSE '!MINIMIZE' '!MAXIMIZE_HORZ'
xdotool key Return 2>/dev/null
cleanup=$(wait_for '^Удаление Quavero$')
[ -n "$cleanup" ] || fail "the cleanup dialog did not appear"
expect "$cleanup" "the cleanup dialog" CLOSE '!MINIMIZE' '!MAXIMIZE_HORZ'
wmctrl -i -c "$cleanup"
gone '^Удаление Quavero$' || fail "the cleanup dialog did not close from its close box"

xdotool windowactivate --sync "$main" 2>/dev/null
xdotool key Escape 2>/dev/null
for _ in $(seq 1 100); do
    kill -0 "$player" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$player" 2>/dev/null && fail "the program is still running 10 s after Esc"
wait "$player" || fail "the program ended with status $?"
player=
echo "ok: the main window minimizes and does not maximize; the dialogs and boxes have the close box alone"
