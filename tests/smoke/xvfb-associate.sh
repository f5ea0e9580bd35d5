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
# A desktop without applications for the types: the class branch below is all there is.
export XDG_DATA_DIRS="$work/data-dirs"

# What another program had: a type for ".mid" with open and play commands.
"$reg" add 'HKCR\.mid' /ve /d midfile /f >/dev/null || fail "cannot write the class branch"
"$reg" add 'HKCR\midfile\shell\open\command' /ve /d '"/usr/bin/other" "%1"' /f >/dev/null
"$reg" add 'HKCR\midfile\shell\play\command' /ve /d '"/usr/bin/other" /play "%1"' /f >/dev/null

source "$(dirname "${BASH_SOURCE[0]}")/associate-menu.sh"
store_holds() { # KEY TEXT
    case "$("$reg" query "$1" /ve 2>&1)" in
        *"$2"*) return 0 ;;
    esac
    return 1
}
toggle_until() { # KEY TEXT
    toggle_association store_holds "$1" "$2" ||
        fail "after three tries, $1 does not hold $2: $("$reg" query "$1" /ve 2>&1)"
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
