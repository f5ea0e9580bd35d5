#!/usr/bin/env bash
# The association end to end: the real player, driven through its Options menu in a real X
# server, takes over the ".mid" commands; then `quavero-shell play` on a MIDI file starts the
# player, which plays the file and closes by itself; the player then gives the commands back.
# Usage: xvfb-associate.sh PATH_TO_QUAVERO PATH_TO_QUAVERO_REG PATH_TO_QUAVERO_SHELL
set -uo pipefail
program=$(realpath "$1")
reg=$(realpath "$2")
shell=$(realpath "$3")

source "$(dirname "${BASH_SOURCE[0]}")/xvfb-session.sh"
export SDL_AUDIODRIVER=dummy

# What another program had: a type for ".mid" with open and play commands.
"$reg" add 'HKCR\.mid' /ve /d midfile /f >/dev/null || fail "cannot write the class branch"
"$reg" add 'HKCR\midfile\shell\open\command' /ve /d '"/usr/bin/other" "%1"' /f >/dev/null
"$reg" add 'HKCR\midfile\shell\play\command' /ve /d '"/usr/bin/other" /play "%1"' /f >/dev/null

# Starts the player, chooses Options (Alt and the Cyrillic access letter), then Associate, and
# closes it with Esc (which saves the check mark). Keys sent before the menu is up are lost on a
# busy machine, so a toggle that does not show in the store is tried again; the click writes the
# class branch at once, so the store tells whether it happened.
toggle_until() {
    local key=$1 expected=$2
    for _ in 1 2 3; do
        "$program" >"$work/quavero.log" 2>&1 &
        player=$!
        window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Quavero$' 2>/dev/null | head -n 1)
        [ -n "$window" ] || fail "the main window did not appear"
        xdotool windowfocus --sync "$window" 2>/dev/null || true
        # The menu's popup is a second window of the player: wait for it before choosing the
        # item, and open the menu again where the keys came before the window took input.
        local opened=no
        for _ in 1 2 3 4 5; do
            xdotool key --window "$window" alt+Cyrillic_pe 2>/dev/null
            for _ in $(seq 1 20); do
                if [ "$(xdotool search --onlyvisible --pid "$player" 2>/dev/null | wc -l)" -ge 2 ]; then
                    opened=yes
                    break
                fi
                sleep 0.1
            done
            [ "$opened" = yes ] && break
        done
        xdotool key Cyrillic_a 2>/dev/null
        local done=no
        for _ in $(seq 1 50); do
            case "$("$reg" query "$key" /ve 2>&1)" in
                *"$expected"*) done=yes; break ;;
            esac
            sleep 0.1
        done
        # Esc until the window is gone: an Esc may first close a menu that is still open.
        for _ in $(seq 1 20); do
            kill -0 "$player" 2>/dev/null || break
            xdotool key --window "$window" Escape 2>/dev/null
            sleep 0.5
        done
        if kill -0 "$player" 2>/dev/null; then
            kill "$player"
            fail "the player did not close on Esc"
        fi
        wait "$player" || fail "the player ended with status $?"
        player=
        [ "$done" = yes ] && return 0
    done
    fail "after three tries, $key does not hold $expected: $("$reg" query "$key" /ve 2>&1)"
}

toggle_until 'HKCR\midfile\shell\open\command' "\"$program\" \"%1\""

# A file name a shell would mangle stays one parameter.
midi="$work/my song; \$(touch pwned).mid"
printf 'MThd\x00\x00\x00\x06\x00\x00\x00\x01\x01\xf4MTrk\x00\x00\x00\x0d' >"$midi"
printf '\x00\x90\x3c\x64\x82\x2c\x80\x3c\x00\x00\xff\x2f\x00' >>"$midi"
(cd "$work" && timeout 30 "$shell" play "$midi") || fail "quavero-shell play ended with status $?"
[ -e "$work/pwned" ] && fail "a part of the file name was run as a command"

toggle_until 'HKCR\midfile\shell\play\command' '"/usr/bin/other" /play "%1"'
echo "ok: associated through the menu, played through quavero-shell, restored"
