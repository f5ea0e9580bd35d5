#!/usr/bin/env bash
# The association as the desktop sees it, end to end: another player is the desktop's default
# for MIDI and wave files; the real player, driven through its Options menu in a real X server,
# becomes the default (as xdg-mime reads it); `xdg-open` then starts the player on a MIDI file;
# the next click gives the desktop back its default, and the user's mimeapps.list is as it was
# byte for byte (or, where the user had none, there is none again).
# Usage: xvfb-desktop-associate.sh PATH_TO_QUAVERO PATH_TO_QUAVERO_REG
set -uo pipefail
program=$(realpath "$1")
reg=$(realpath "$2")

source "$(dirname "${BASH_SOURCE[0]}")/xvfb-session.sh"
source "$(dirname "${BASH_SOURCE[0]}")/associate-menu.sh"
export SDL_AUDIODRIVER=dummy
# xdg-utils' reading of the files for no desktop in particular.
unset XDG_CURRENT_DESKTOP DESKTOP_SESSION KDE_FULL_SESSION KDE_SESSION_VERSION \
    GNOME_DESKTOP_SESSION_ID MATE_DESKTOP_SESSION_ID
export XDG_DATA_DIRS="$work/system"
command -v xdg-mime >/dev/null && command -v xdg-open >/dev/null || fail "xdg-utils is missing"

# The other player: it says which file it was asked to open.
mkdir -p "$work/bin" "$XDG_DATA_DIRS/applications" "$XDG_CONFIG_HOME"
cat >"$work/bin/other-player" <<SCRIPT
#!/bin/sh
echo "\$@" >"$work/other-player.log"
SCRIPT
chmod +x "$work/bin/other-player"
cat >"$XDG_DATA_DIRS/applications/other-player.desktop" <<ENTRY
[Desktop Entry]
Type=Application
Name=Other player
Exec=$work/bin/other-player --open %U
MimeType=audio/midi;audio/x-wav;audio/x-rmi;
ENTRY
# The user's choices, kept by hand: comments, other types, ".rmi" files, no final end of line.
printf '# mine\n[Default Applications]\ntext/plain=editor.desktop\naudio/midi=other-player.desktop\naudio/x-rmi=other-player.desktop\n\n[Added Associations]\naudio/x-wav=other-player.desktop;' \
    >"$XDG_CONFIG_HOME/mimeapps.list"
cp "$XDG_CONFIG_HOME/mimeapps.list" "$work/mimeapps.before"

default_is() { # TYPE ENTRY
    [ "$(xdg-mime query default "$1" 2>/dev/null)" = "$2" ]
}
for type in audio/midi audio/x-wav audio/x-rmi; do
    default_is "$type" other-player.desktop ||
        fail "before: xdg-mime names '$(xdg-mime query default "$type")' for $type"
done

toggle_association default_is audio/midi quavero.desktop ||
    fail "after three tries, the default for audio/midi is '$(xdg-mime query default audio/midi)'"
default_is audio/x-wav quavero.desktop ||
    fail "the default for audio/x-wav is '$(xdg-mime query default audio/x-wav)'"
default_is audio/x-rmi other-player.desktop || fail "the default for audio/x-rmi changed"
grep -qx "Exec=$program %F" "$XDG_DATA_HOME/applications/quavero.desktop" ||
    fail "the player's desktop entry does not start $program"
"$reg" query 'HKLM\SOFTWARE\Vellumar Inc.\Quavero' /v OldOpenString.mid 2>&1 |
    grep -qF "\"$work/bin/other-player\" --open \"%1\"" ||
    fail "the other player's command was not kept: $("$reg" query 'HKLM\SOFTWARE\Vellumar Inc.\Quavero' /s 2>&1)"

# The desktop opens a MIDI file with the player, on that file.
song="$work/song.mid"
printf 'MThd\x00\x00\x00\x06\x00\x00\x00\x01\x01\xf4MTrk\x00\x00\x00\x0d' >"$song"
printf '\x00\x90\x3c\x64\x82\x2c\x80\x3c\x00\x00\xff\x2f\x00' >>"$song"
xdg-open "$song" >"$work/xdg-open.log" 2>&1 &
opener=$!
# The window's title names the file it opened.
window=$(timeout 20 xdotool search --sync --onlyvisible --name '^song\.mid - Quavero$' 2>/dev/null | head -n 1)
[ -n "$window" ] || { cat "$work/xdg-open.log"; fail "xdg-open started no player on the file"; }
player=$(xdotool getwindowpid "$window")
arguments=$(tr '\0' '\n' <"/proc/$player/cmdline")
[ "$arguments" = "$program"$'\n'"$song" ] || fail "the player was started as: $arguments"
[ -e "$work/other-player.log" ] && fail "the other player was started"
kill "$player"
wait "$opener" 2>/dev/null
player=

toggle_association default_is audio/midi other-player.desktop ||
    fail "after three tries, the default for audio/midi is '$(xdg-mime query default audio/midi)'"
default_is audio/x-wav other-player.desktop ||
    fail "the default for audio/x-wav is '$(xdg-mime query default audio/x-wav)' after restoring"
cmp -s "$work/mimeapps.before" "$XDG_CONFIG_HOME/mimeapps.list" ||
    fail "mimeapps.list differs from the user's: $(diff "$work/mimeapps.before" "$XDG_CONFIG_HOME/mimeapps.list")"

# A user who never chose a default has no mimeapps.list: associating makes one, and restoring
# leaves none again.
rm "$XDG_CONFIG_HOME/mimeapps.list"
toggle_association default_is audio/midi quavero.desktop ||
    fail "without a list of the user's, the default for audio/midi is '$(xdg-mime query default audio/midi)'"
[ -f "$XDG_CONFIG_HOME/mimeapps.list" ] || fail "associating wrote no mimeapps.list"
toggle_association default_is audio/midi other-player.desktop ||
    fail "without a list of the user's, the default for audio/midi stays '$(xdg-mime query default audio/midi)'"
[ -e "$XDG_CONFIG_HOME/mimeapps.list" ] &&
    fail "restoring left a mimeapps.list where there was none: '$(cat "$XDG_CONFIG_HOME/mimeapps.list")'"
echo "ok: the player became the desktop's default through the menu, xdg-open started it on the file, the desktop's default came back byte for byte, also where the user had no mimeapps.list"
